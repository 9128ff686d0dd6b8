#pragma once
// Idle priority for the whole process: CPU (SCHED_IDLE) and the idle I/O class. Returns false when the system
// refuses; the program goes on regardless.
//
// A child started by fork inherits both (SCHED_RESET_ON_FORK resets only real-time policies), so a process
// runner that wants its child at normal priority calls RestoreNormalPriority in the child before exec.
namespace tarvo::platform {

bool SetIdlePriority();

// Normal CPU policy and best-effort I/O for the calling thread. Async-signal-safe (usable between fork and
// exec). The I/O class always returns; the CPU policy only for a process allowed to raise its priority
// (CAP_SYS_NICE or an RLIMIT_NICE that admits nice 0), so false is common for an ordinary user.
bool RestoreNormalPriority();

} // namespace tarvo::platform
