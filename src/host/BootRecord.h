#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// The boot time that the start times of processes count from. The kernel's ("btime" of /proc/stat) is the time of
// day now less the time since boot, so a step of the system clock (a time sync after a resume, `date -s`) moves it,
// and with it every start time computed afterwards: a process started after the step would compute another start
// time for a process than one started before it, and take it for another process. So the first of the user's
// processes to look in a boot writes the kernel's boot time down with the boot's id, and every later one of that
// boot counts from what it wrote: a start time is then the boot and the start in clock ticks since boot, which no
// clock step moves, told in microseconds since 1970.
namespace quorvello::BootRecord {

// The user's record, "boot" in the state folder: one line of the boot's id and the boot time in whole seconds since
// 1970. Nobody but the user may write there, whoever else shares the computer, and it outlasts a log-out; a record
// of another boot is written anew.
std::filesystem::path file();
// Where the record was kept before, "/dev/shm/quorvello-boot-<uid>". Read only, as the first value of the record:
// processes started before an update and after it then count from the same boot time.
std::filesystem::path earlierFile();

// The boot time, in whole seconds since 1970, that the record at `file` gives for the boot `bootId`. A record that
// is missing, of another boot or unreadable is written anew, with what the one at `earlier` gives for the boot, else
// with `kernelSeconds`; another process that wrote one meanwhile is taken at its word. A record that someone else
// could have written (not a regular file of this user, or one that others may change) is neither used nor touched,
// at either place. Where none can be written (no state folder yet), the boot time a new one would have held.
std::uint64_t settle(const std::filesystem::path& file, const std::filesystem::path& earlier, std::string_view bootId,
                     std::uint64_t kernelSeconds);

} // namespace quorvello::BootRecord
