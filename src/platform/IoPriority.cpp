#include "platform/IoPriority.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace quorvello::IoPriority {

namespace {

// Whose priority a call names: a single thread.
constexpr int whoProcess = 1;
// A priority value is its class above thirteen bits of level.
constexpr int classShift = 13;

} // namespace

std::optional<IoClass> of(pid_t tid)
{
    const long value = ::syscall(SYS_ioprio_get, whoProcess, tid);
    if (value < 0)
        return std::nullopt;
    return static_cast<IoClass>(value >> classShift);
}

bool set(pid_t tid, IoClass wanted)
{
    return ::syscall(SYS_ioprio_set, whoProcess, tid, static_cast<int>(wanted) << classShift) == 0;
}

} // namespace quorvello::IoPriority
