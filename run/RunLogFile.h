#pragma once
// Keeps "TarvoBackup.log" equal to the run log's whole text (Windows-1252, CR LF) without rewriting it at
// every line: a line is appended; the file is rewritten (atomically) only when the text is replaced, at the
// first line after the program starts, and to repair the file after a failed write. A file that cannot be
// written is never reported to the caller: the log carries on in memory and the file is repaired by a later
// rewrite, tried again after a growing number of lines so that a full disk does not cost a rewrite per line.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvo::run {

class RunLogFile {
public:
    explicit RunLogFile(std::filesystem::path file);
    ~RunLogFile();
    RunLogFile(const RunLogFile &) = delete;
    RunLogFile &operator=(const RunLogFile &) = delete;

    // `linha` is the new line with its CR LF, the last part of the whole text (both UTF-8), which
    // `textoInteiro` makes when the file must be rewritten.
    void Acrescentar(std::string_view linha, const std::function<std::string()> &textoInteiro);
    // Replaces the file's content by `textoInteiro` (UTF-8) at once.
    void Regravar(const std::string &textoInteiro);

private:
    bool AbrirParaAcrescentar();
    void Fechar();
    void RegistrarFalha();

    std::filesystem::path file_;
    int fd_ = -1;
    // False until the file has been written with the whole text since the program started, and after any
    // write that may have left it different from the text.
    bool emDia_ = false;
    int falhas_ = 0;
    int linhasAteNovaTentativa_ = 0;
};

} // namespace tarvo::run
