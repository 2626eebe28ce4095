#pragma once

#include <sys/types.h>

#include <optional>

// A thread's I/O priority class (ioprio_get and ioprio_set). The values are the kernel's stable ABI, written here
// because the kernel's header of them is C that no C++ compiler reads in some releases.
namespace quorvello::IoPriority {

enum class IoClass : int { none = 0, realTime = 1, bestEffort = 2, idle = 3 };

// The thread's class; none when it cannot be read (the thread is gone).
std::optional<IoClass> of(pid_t tid);
// Puts the thread in the class, at its level 0. False when it was refused.
bool set(pid_t tid, IoClass wanted);

} // namespace quorvello::IoPriority
