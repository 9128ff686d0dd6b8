#pragma once
// The run log's history, for a schedule driven from cron: "TarvoBackup.log" holds only the lines since the
// program (or the last scheduled run) began, so every line of the log is also appended to a history file beside
// it ("TarvoBackup-historico.log", Windows-1252, CR LF) that clearing the log never empties. When the file would
// grow past its bound it is renamed over its one predecessor ("TarvoBackup-historico.1.log") and a new file
// starts; a line longer than the bound is cut to it, so neither file ever passes the bound. Lines are only ever
// appended (one write each, O_APPEND, under an flock on the history that every process logging here takes, so two
// processes' lines do not mix and cannot pass the bound together) and the rotation is a rename, so a crash never leaves
// half a file. A failure is never reported: the
// history is a convenience, the run goes on.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tarvo::run {

class HistoricoLog {
public:
    static constexpr uint64_t kLimitePadrao = 8u << 20;

    // `arquivoLog` is the log file; the history's names are made from it.
    explicit HistoricoLog(const std::filesystem::path &arquivoLog, uint64_t limite = kLimitePadrao);
    ~HistoricoLog();
    HistoricoLog(const HistoricoLog &) = delete;
    HistoricoLog &operator=(const HistoricoLog &) = delete;

    // `linhas` is one or more lines, each with its CR LF, in UTF-8: written in one write when they fit the
    // bound together, else line by line.
    void Acrescentar(std::string_view linhas);

    const std::filesystem::path &Arquivo() const { return arquivo_; }
    const std::filesystem::path &Anterior() const { return anterior_; }

private:
    void AcrescentarBytes(const std::string &bytes);
    bool Abrir();
    void Fechar();

    std::filesystem::path arquivo_;
    std::filesystem::path anterior_;
    uint64_t limite_;
    int fd_ = -1;
};

} // namespace tarvo::run
