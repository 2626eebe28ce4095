#include "commands/DoctorBootRecord.h"

#include "host/BootRecord.h"
#include "platform/AppLock.h"
#include "platform/Heartbeat.h"
#include "platform/Procs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvello::CLI {

namespace {

// Why nothing can be written in the folder as this process's user (read-only mount, immutable flag, no write
// permission); 0 where it can. Writes nothing.
int unwritable(const std::filesystem::path& folder)
{
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

} // namespace

std::string unkeptByTheApp(const BootRecordSight& sight)
{
    if (!sight.written || *sight.written == 0 || !sight.counted || *sight.written == *sight.counted
        || sight.unwritable == 0)
        return {};
    return BootRecord::unkept(sight.file, sight.unwritable);
}

BootRecordSight sightOfBootRecord()
{
    BootRecordSight sight{BootRecord::file(), std::nullopt, std::nullopt, 0};
    sight.unwritable = unwritable(sight.file.parent_path());
    const auto beat = Heartbeat::lastBeat();
    if (!beat || !std::in_range<pid_t>(beat->pid) || !AppLock::heldBy(static_cast<pid_t>(beat->pid)))
        return sight;
    sight.written = beat->start;
    sight.counted = Procs::startTime(static_cast<pid_t>(beat->pid));
    return sight;
}

} // namespace quorvello::CLI
