#pragma once
// The run log: time-stamped, indented lines shown in the log window, echoed in the status bar and kept in
// "TarvoBackup.log" beside the program (Windows-1252, CR LF), whose content is the log's whole text. New lines
// are appended to the file; the file is rewritten only when the log is cleared. Every line is also appended to
// the log's history beside it (HistoricoLog), which clearing leaves alone. A file that cannot be written never
// stops the caller.
//
// While a RunLog::Lote is open (the add of a run's files, a line per file), the lines reach the view at once
// but the two files in groups: a group is written when it holds kMaxBytesLote of text, when a line comes
// kMaxEsperaLote or more after the group's first (a line that waits behind a long file's compression is written
// with the next line), and when the last Lote closes. Outside a Lote every line is written as it comes.
#include "platform/DateTime.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvo::run {

// What the window (or the terminal) does with the log. All calls come from the main thread.
class LogView {
public:
    virtual ~LogView() = default;
    // One whole line, UTF-8, without line end. The separator line's whole text is a lone "\r".
    virtual void LinhaAdicionada(const std::string &linha) = 0;
    virtual void LogLimpo() = 0;
    virtual void TextoStatus(const std::string &mensagem) = 0; // status bar's third panel, shown at once
};

class RunLog {
    struct Impl;

public:
    // `logFile` is normally ProgramFolder()/"TarvoBackup.log"; the clock gives the time stamps.
    RunLog(std::filesystem::path logFile, const platform::Clock &clock);

    void SetView(LogView *view);

    // nivel 0..3 (anything else throws std::invalid_argument); an empty message at level 0 appends the
    // separator line (a lone carriage return) and leaves the status bar alone.
    void AdicionarLog(std::string_view mensagem, int nivel);
    // Empties the log; the file becomes empty at once.
    void Limpar();
    // The log window's whole text: the lines, each followed by "\r\n" (UTF-8).
    std::string Texto() const;

    // Groups the files' writes while it lives (one write and one lock of the history per group instead of
    // per line); lines still pending are written when the last Lote ends.
    class Lote {
    public:
        explicit Lote(RunLog &log);
        ~Lote();
        Lote(const Lote &) = delete;
        Lote &operator=(const Lote &) = delete;

    private:
        std::shared_ptr<RunLog::Impl> impl_;
    };
    static constexpr std::chrono::milliseconds kMaxEsperaLote{100};
    static constexpr size_t kMaxBytesLote = 64u << 10;

private:
    std::shared_ptr<Impl> impl_; // defined by the implementation
};

} // namespace tarvo::run
