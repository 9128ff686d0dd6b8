#pragma once
// Starting and ending outside programs. A program starts in a session of its own (no controlling terminal),
// at normal priority (the idle scheduling and I/O class of this program are not passed on), with its standard
// input on /dev/null, its output on this program's standard error, no other inherited descriptors, in the
// given working folder, and with this program's environment plus the extra variables given for that child
// alone. The parameter text is split into words the way a POSIX shell splits words (blanks, single and double
// quotes, backslashes); no shell runs, so no other shell syntax has any effect.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tarvo::platform {

// Shell-style word splitting without expansions. An unterminated quote runs to the end of the text.
std::vector<std::string> SplitCommandWords(std::string_view text);

struct ProcessStart {
    std::filesystem::path program;                                     // run as given (no PATH search)
    std::vector<std::string> arguments;                                // after the program name
    std::filesystem::path workingFolder;                               // empty: this program's
    std::vector<std::pair<std::string, std::string>> extraEnvironment; // set for the child alone
    int outputFd = -1; // >= 0: the child's standard output goes there instead of this program's stderr
};

// A started child. Not copyable; movable. Destroying the object without waiting leaves the child running; it
// is reaped later (see ReapDetachedChildren).
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process &&other) noexcept;
    Process &operator=(Process &&other) noexcept;
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Starts the program; nullopt when it cannot be started (missing file, no rights, bad format). `error`
    // receives the reason.
    static std::optional<Process> Start(const ProcessStart &start, std::string *error = nullptr);

    pid_t Pid() const { return pid_; }
    bool Valid() const { return pid_ > 0; }

    // True while the child has not ended.
    bool Running();
    // Waits at most `timeout` for the end; true when it has ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits without a time limit; returns the exit code (128 + signal for a child ended by a signal).
    int Wait();
    // The exit code once ended; nullopt while running.
    std::optional<int> ExitCode() const { return exitCode_; }
    // Ends the child and everything in its session at once (SIGKILL to its process group); true when the
    // signal could be sent to a running child.
    bool Kill();
    // Gives up the handle; the child keeps running and is reaped later.
    void Release();

private:
    bool Reap(bool block);
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> exitCode_;
};

// Runs a program to its end (at most `timeout`, then it is killed) and returns its standard output;
// nullopt when it cannot be started or does not end in time.
std::optional<std::string> RunAndCapture(const std::filesystem::path &program,
                                         const std::vector<std::string> &arguments, std::chrono::milliseconds timeout);

// Reaps children that were released while still running; called at every start.
void ReapDetachedChildren();

// A snapshot entry of a running process.
struct ProcessEntry {
    pid_t pid = 0;
    std::string executable; // target of /proc/<pid>/exe; empty when it cannot be read
    std::string command;    // /proc/<pid>/comm (at most 15 characters)
};
std::vector<ProcessEntry> ListProcesses();

// Ends a process at once (SIGKILL); true when the signal was sent.
bool KillProcess(pid_t pid);

// Asks a process to end in order (SIGTERM, which the program answers like "Sair"); true when the signal was sent.
bool AskProcessToEnd(pid_t pid);

// True once the process has ended (gone, or a zombie waiting for its parent).
bool ProcessEnded(pid_t pid);

// The process's command line (/proc/<pid>/cmdline), program name first; empty when it cannot be read.
std::vector<std::string> ProcessArguments(pid_t pid);

// True when the process runs `file` itself: the same file-system object, whatever name either was reached by.
bool ProcessRunsFile(pid_t pid, const std::filesystem::path &file);

} // namespace tarvo::platform
