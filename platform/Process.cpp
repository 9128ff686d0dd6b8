/*
 * Starts child programs with fork and execve, reports a failed exec back through a close-on-exec
 * pipe, and follows each child through Process, which owns its pid and, where the kernel offers
 * it, a pidfd to wait on. Reap is the one place that collects an exit status and keeps it in
 * exitCode_, and Running, WaitFor, Wait, Kill and Release all reach it. Children released before
 * they end go into a shared list, guarded by a mutex, that ReapDetachedChildren empties at the
 * next Start. The remaining functions read /proc to list, inspect and signal other processes, and
 * split command text into words.
 */
#include "platform/Process.h"
#include "platform/Priority.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tarvo::platform {

namespace {

// These are the pids of children whose Process was released before they ended; the mutex keeps
// Release and ReapDetachedChildren from racing on the list when they run on different threads.
std::mutex g_detachedMutex;
std::vector<pid_t> g_detached;

// For example, a child killed by SIGKILL (9) gives 137; -1 is returned only for a status that is
// neither an exit nor a signal.
int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// -1 when pidfd_open is not available; WaitFor then falls back to polling waitpid. Close-on-exec
// keeps the pidfd out of later children.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// The environment of the child: ours, with the extra variables replacing or adding entries.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto &[name, value] : extra) {
            // The match needs the whole name followed by '=', so an extra "PATH" replaces
            // "PATH=..." but leaves "PATHEXT=..." alone.
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
                replaced = true;
                break;
            }
        }
        if (!replaced)
            env.push_back(std::move(entry));
    }
    // Extra entries come after the kept ones; a name given twice in `extra` yields two entries.
    for (const auto &[name, value] : extra)
        env.push_back(name + "=" + value);
    return env;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ChildAfterFork(const char *program, char *const *argv, char *const *envp, const char *folder,
                                 int errorPipe, int outputFd) {
    // setsid makes the child the leader of a new process group whose id equals its pid, which Kill
    // relies on when it signals -pid.
    setsid();
    // External commands run at normal priority: the idle CPU policy and I/O class of this program are
    // inherited across fork otherwise. The CPU policy only returns where the system allows it.
    platform::RestoreNormalPriority();
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        if (devnull != STDIN_FILENO)
            close(devnull);
    }
    // With no outputFd, standard output is pointed at standard error, so the child writes nothing
    // to this program's stdout.
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
    } else {
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // Inherit no other descriptors; the error pipe is close-on-exec and must stay open until exec.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != errorPipe)
            close(fd);
    }
    // The signal mask survives fork and exec, so it is cleared here; SIGPIPE goes back to its
    // default because an ignored disposition would also survive exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // A failed chdir or execve writes its errno into the pipe. A successful exec closes the write
    // end through close-on-exec and sends nothing, and that is how the parent tells the two apart.
    int err = 0;
    if (folder && *folder && chdir(folder) != 0) {
        err = errno;
    } else {
        execve(program, argv, envp);
        err = errno;
    }
    ssize_t ignored = write(errorPipe, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

} // namespace

std::vector<std::string> SplitCommandWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\\') {
            inWord = true;
            if (i + 1 < text.size()) {
                if (text[i + 1] != '\n')
                    word += text[i + 1]; // backslash-newline joins lines
                i += 2;
            } else {
                word += c;
                ++i;
            }
        } else if (c == '\'') {
            inWord = true;
            size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                end = text.size();
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size() &&
                    (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' || text[i + 1] == '`')) {
                    word += text[i + 1];
                    i += 2;
                } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                    i += 2;
                } else {
                    word += text[i++];
                }
            }
            ++i; // closing quote (or past the end)
        } else {
            inWord = true;
            word += c;
            ++i;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

Process::~Process() {
    Release();
}

Process::Process(Process &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

Process &Process::operator=(Process &&other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
    }
    return *this;
}

std::optional<Process> Process::Start(const ProcessStart &start, std::string *error) {
    ReapDetachedChildren();

    // argv and envp point into args and env, so both vectors must stay alive and unchanged until
    // fork has copied the address space.
    std::string program = start.program.string();
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(start.extraEnvironment);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string folder = start.workingFolder.string();

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (error)
            *error = std::strerror(err);
        return std::nullopt;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        ChildAfterFork(program.c_str(), argv.data(), envp.data(), folder.c_str(), pipeFds[1], start.outputFd);
    }
    // The parent closes its write end so that the read below ends at end of file once the child
    // has exec'd; otherwise it would block forever.
    close(pipeFds[1]);
    int childErr = 0;
    ssize_t n;
    do {
        n = read(pipeFds[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(pipeFds[0]);
    // A full errno means the child failed at chdir or exec and is already at _exit, so it is
    // reaped here to leave no zombie.
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (error)
            *error = std::strerror(childErr);
        return std::nullopt;
    }
    Process p;
    p.pid_ = pid;
    p.pidfd_ = OpenPidFd(pid);
    return p;
}

// Returns true once the child has ended and caches its exit code; a Process without a child counts
// as ended.
bool Process::Reap(bool block) {
    if (pid_ <= 0)
        return true;
    if (exitCode_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        exitCode_ = ExitCodeOf(status);
        return true;
    }
    // waitpid failing with anything other than EINTR is recorded as an end with code -1, so later
    // calls stop asking.
    if (r < 0) { // not our child any more (reaped elsewhere)
        exitCode_ = -1;
        return true;
    }
    return false;
}

bool Process::Running() {
    return Valid() && !Reap(false);
}

bool Process::WaitFor(std::chrono::milliseconds timeout) {
    if (!Valid())
        return true;
    if (Reap(false))
        return true;
    // A pidfd becomes readable when the child ends; poll returns 0 on timeout and -1 on error, and
    // both fall back to a non-blocking Reap.
    if (pidfd_ >= 0) {
        pollfd pfd{pidfd_, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(timeout.count()));
        if (r > 0)
            return Reap(true);
        return Reap(false);
    }
    // Without a pidfd the child is checked every 5 ms, so a 100 ms timeout means about 20 checks.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Reap(false))
            return true;
    }
    return false;
}

int Process::Wait() {
    Reap(true);
    // On an invalid Process Reap records nothing, so the result is -1.
    return exitCode_.value_or(-1);
}

bool Process::Kill() {
    if (!Running())
        return false;
    // The child leads its own session and process group: end the whole group.
    bool sent = ::kill(-pid_, SIGKILL) == 0 || ::kill(pid_, SIGKILL) == 0;
    // True when the group signal or, failing that, the signal to the pid alone was accepted.
    return sent;
}

void Process::Release() {
    // A child that has not ended is handed to g_detached; one that has ended was already reaped by
    // Reap. A moved-from object has pid -1 and adds nothing.
    if (pid_ > 0 && !exitCode_ && !Reap(false)) {
        std::lock_guard lock(g_detachedMutex);
        g_detached.push_back(pid_);
    }
    if (pidfd_ >= 0)
        close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    // Resetting leaves the object like a default one, so the destructor after Release does
    // nothing.
    exitCode_.reset();
}

std::optional<std::string> RunAndCapture(const std::filesystem::path &program,
                                         const std::vector<std::string> &arguments, std::chrono::milliseconds timeout) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    ProcessStart start;
    start.program = program;
    start.arguments = arguments;
    start.outputFd = fds[1];
    auto child = Process::Start(start);
    // Closing the parent's copy of the write end lets read report end of file once the child and
    // anything holding its stdout have closed it.
    close(fds[1]);
    if (!child) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        // One deadline covers both the reading and the wait: with a 2000 ms timeout and output
        // ending at 1500 ms, WaitFor gets about 500 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fds[0], POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        // A poll timeout or error stops the reading; the later WaitFor then decides whether the
        // output is returned.
        if (r <= 0)
            break;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of output
        output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A child still running at the deadline is killed and then waited on, so no zombie is left.
    if (!child->WaitFor(std::max(left, std::chrono::milliseconds(0)))) {
        child->Kill();
        child->Wait();
        return std::nullopt;
    }
    return output;
}

void ReapDetachedChildren() {
    std::lock_guard lock(g_detachedMutex);
    std::erase_if(g_detached, [](pid_t pid) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // The pid is dropped once it is reaped or is no longer a child of this process (waitpid
        // fails).
        return r == pid || r < 0;
    });
}

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    DIR *dir = opendir("/proc");
    if (!dir)
        return list;
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only names made entirely of digits, with a value above zero, are process directories.
        if (pid <= 0 || !end || *end != '\0')
            continue;
        ProcessEntry entry;
        entry.pid = static_cast<pid_t>(pid);
        std::string base = std::string("/proc/") + e->d_name;
        char buf[4096];
        // readlink does not add a terminating null, so the returned length is used; a target
        // longer than 4095 bytes is cut short.
        ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
        if (n > 0) {
            entry.executable.assign(buf, static_cast<size_t>(n));
            // The kernel appends " (deleted)" to the link when the executable file was removed;
            // stripping it leaves the plain path.
            const std::string deleted = " (deleted)";
            if (entry.executable.size() > deleted.size() &&
                entry.executable.compare(entry.executable.size() - deleted.size(), deleted.size(), deleted) == 0)
                entry.executable.resize(entry.executable.size() - deleted.size());
        }
        std::ifstream comm(base + "/comm");
        std::getline(comm, entry.command);
        // Both empty means the process ended between readdir and these reads.
        if (entry.executable.empty() && entry.command.empty())
            continue; // ended meanwhile
        list.push_back(std::move(entry));
    }
    closedir(dir);
    return list;
}

bool KillProcess(pid_t pid) {
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

bool AskProcessToEnd(pid_t pid) {
    return pid > 0 && ::kill(pid, SIGTERM) == 0;
}

// A stat file that cannot be read counts as ended; a line without a state after the name counts as
// not ended.
bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state follows the command name, which is in parentheses and may itself hold blanks or parentheses.
    auto fim = line.rfind(')');
    // rfind finds the last ')': in "12 (a) b) S ..." the state 'S' lies two characters after it.
    if (fim == std::string::npos || fim + 2 >= line.size())
        return false;
    const char estado = line[fim + 2];
    return estado == 'Z' || estado == 'X';
}

std::vector<std::string> ProcessArguments(pid_t pid) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string word;
    // cmdline separates the arguments with null bytes, so each one is read up to the next '\0'.
    while (std::getline(cmdline, word, '\0'))
        arguments.push_back(word);
    return arguments;
}

bool ProcessRunsFile(pid_t pid, const std::filesystem::path &file) {
    struct stat executable {};
    struct stat wanted {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &executable) != 0 ||
        ::stat(file.c_str(), &wanted) != 0)
        return false;
    // The same device and inode means the same file, whatever names or links each path goes
    // through.
    return executable.st_dev == wanted.st_dev && executable.st_ino == wanted.st_ino;
}

} // namespace tarvo::platform
