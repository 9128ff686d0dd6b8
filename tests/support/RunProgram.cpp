/*
 * Runs a program with fork and execvp, reading its standard output and error through two pipes
 * until both close or the deadline passes, then reaps it. HaveProgram searches PATH by hand for an
 * executable, and ProgramsPresent uses it to build one failure message naming each missing program
 * and its package.
 */
#include "support/RunProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tarvo::testing {

ProgramResult RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &workDir,
                         std::chrono::seconds timeout, const std::vector<std::string> &extraEnv) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        // In the child, the pipe write ends become stdout and stderr, and stdin reads /dev/null,
        // so a program that waits for input sees end of file at once.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        for (const auto &kv : extraEnv)
            putenv(const_cast<char *>(kv.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Status 127 marks a program that could not be started, whether chdir or execvp failed.
        _exit(127);
    }
    // The parent closes its copies of the write ends at once; otherwise read would never see end
    // of file after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // poll waits at most one second at a time, so the deadline is checked regularly even while
        // the program prints nothing.
        int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[65536];
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                if (got > 0) {
                    sinks[i]->append(buf, static_cast<size_t>(got));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    // The child is reaped after the loop even when it was killed. A killed run or a death by
    // signal leaves exitCode at -1.
    waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool HaveProgram(const std::string &program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string p = path;
    size_t start = 0;
    // The <= lets the loop take an empty last entry after a trailing colon; an empty entry yields
    // the candidate "/program".
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

::testing::AssertionResult ProgramsPresent(const std::vector<std::string> &programs) {
    static const std::map<std::string, std::string> kPackage = {
        {"unzip", "unzip"},
        {"zip", "zip"},
        {"7z", "p7zip-full"},
        {"pigz", "pigz"},
        {"python3", "python3"},
        {"xorriso", "xorriso"},
        {"osirrox", "xorriso"},
        {"openssl", "openssl"},
        {"pgrep", "procps"},
        {"lintian", "lintian"},
        {"cpack", "cmake"},
        {"dpkg-deb", "dpkg"},
        {"appstreamcli", "appstream"},
        {"desktop-file-validate", "desktop-file-utils"},
    };
    std::string missing;
    for (const auto &program : programs) {
        if (HaveProgram(program))
            continue;
        const auto package = kPackage.find(program);
        missing += " " + program + " (Debian package " +
                   (package != kPackage.end() ? package->second : std::string("named in scripts/install-deps.sh")) +
                   ")";
    }
    if (missing.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing:" << missing << "; scripts/install-deps.sh installs them";
}

} // namespace tarvo::testing
