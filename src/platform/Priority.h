#pragma once

#include <sys/types.h>

// Slowing other processes. A slowed process has every thread in the idle scheduling class (SCHED_IDLE) and the
// idle I/O class, so it runs only when nothing else wants the processor or the disk; threads it starts later
// inherit both. Normal is the default class (SCHED_OTHER) with the default I/O class. The caller checks the
// process's identity (pid and start time) before either call.
namespace quorvello::Priority {

// Slows every thread of the process, but only where it can be undone: this process may change any process's
// scheduling (CAP_SYS_NICE), or the target's RLIMIT_NICE lets each thread leave the idle class at its nice value.
// True when every thread is slowed; otherwise the threads it slowed are put back and it gives false.
bool slow(pid_t pid);
// Puts every slowed thread of the process back to normal. True when none is left slowed.
bool normal(pid_t pid);

} // namespace quorvello::Priority
