#pragma once
// Idle priority for the whole process: CPU (SCHED_IDLE with reset-on-fork, so children start at normal
// priority) and the idle I/O class. Returns false when the system refuses; the program goes on regardless.
namespace tarvo::platform {

bool SetIdlePriority();

} // namespace tarvo::platform
