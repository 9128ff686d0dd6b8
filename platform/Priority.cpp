// Idle priority: SCHED_IDLE and the idle I/O class. Both are kept per thread on Linux, so every thread that
// already runs (libraries start some before this call) is switched too; threads started later inherit them.
#include "platform/Priority.h"

#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo::platform {
namespace {

constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioNormalLevel = 4;
constexpr int kIoprioWhoProcess = 1; // a single thread when given a thread id

bool SetScheduler(pid_t tid, int policy, int ioprio) {
    sched_param param{};
    param.sched_priority = 0;
    const bool io = syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, ioprio) == 0;
    const bool cpu = sched_setscheduler(tid, policy, &param) == 0;
    return cpu && io;
}

} // namespace

bool SetIdlePriority() {
    const int ioprio = kIoprioClassIdle << kIoprioClassShift;
    bool ok = SetScheduler(0, SCHED_IDLE, ioprio);
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto tid = static_cast<pid_t>(std::stol(name));
        if (tid != self)
            ok = SetScheduler(tid, SCHED_IDLE, ioprio) && ok;
    }
    return ok;
}

bool RestoreNormalPriority() {
    return SetScheduler(0, SCHED_OTHER, (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioNormalLevel);
}

} // namespace tarvo::platform
