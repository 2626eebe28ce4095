#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The boot time that the start times of processes count from. The kernel's ("btime" of /proc/stat) is the time of
// day now less the time since boot, so a step of the system clock (a time sync after a resume, `date -s`) moves it,
// and with it every start time computed afterwards: a process started after the step would compute another start
// time for a process than one started before it, and take it for another process. So the first of the user's
// processes to look in a boot writes the kernel's boot time down with the boot's id, and every later one of that
// boot counts from what it wrote: a start time is then the boot and the start in clock ticks since boot, which no
// clock step moves, told in microseconds since 1970. The app keeps the record (Keeper), so that it stays what the
// app counts from whatever happens to it.
namespace quorvello::BootRecord {

// The user's record, "boot" in the state folder: one line of the boot's id and the boot time in whole seconds since
// 1970. Nobody but the user may write there, whoever else shares the computer, and it outlasts a log-out; a record
// of another boot is written anew.
std::filesystem::path file();
// Where the record was kept before, "/dev/shm/quorvello-boot-<uid>". Read only, as the first value of the record:
// processes started before an update and after it then count from the same boot time.
std::filesystem::path earlierFile();

// The boot time a process counts from, and whether a record holds it.
struct Settled {
    std::uint64_t seconds = 0;
    // Why no record of the boot could be kept at the file, "<file>: <reason>"; empty when one holds the boot time,
    // and where the record's folder is not there yet.
    std::string unkept;
};

// Why no record can be kept at `file` for the error `error` (an errno value), as told: "<file>: <the error's
// message>".
std::string unkept(const std::filesystem::path& file, int error);

// The boot time, in whole seconds since 1970, that the record at `file` gives for the boot `bootId`. Only a regular
// file of this user's that nobody else may change is taken at its word. One that is missing, of another boot or
// unreadable is written anew, with what the one at `earlier` gives for the boot, else with `kernelSeconds`; another
// process that wrote one meanwhile is taken at its word. Anything else at the record's name (a named pipe, a folder,
// a link, a file that others may change or another user's) is replaced too where the folder is this user's and
// nobody else may make names in it, and neither used nor touched elsewhere. The record at `earlier` is only read,
// and only when it is such a file. A record is put in place whole and only where there is none: written as a file
// without a name, which a kill at any moment leaves nowhere, then linked under the record's name; where the file
// system has no files without names (NFS, SMB, eCryptfs, most FUSE ones), as a named one beside it (Files::createNew).
// Where none can be written, the boot time a new one would have held.
Settled settle(const std::filesystem::path& file, const std::filesystem::path& earlier, std::string_view bootId,
               std::uint64_t kernelSeconds);

// The record as the process that counts from `seconds` keeps it (the app): it puts the record back whenever it is
// missing or gives another boot time, or anything else stands at its name, replacing it as settle() may. So a record
// deleted, or written anew meanwhile by a process that found none after a step of the clock, is the app's own again
// at its next look, and the processes started from then on count from the app's boot time. Used on one thread.
class Keeper {
public:
    Keeper(std::filesystem::path file, std::string_view bootId, std::uint64_t seconds);

    // Looks at the record, with one lstat(2) while it is the file found good last, and puts it back when it is not the
    // one of this boot time: the new record takes the name at once (renamed over it), so no process finds none
    // meanwhile. Why it could not, "<file>: <reason>"; empty when the record holds.
    std::string keep();

    // What tells a file from the one it was: a file written anew or changed in any way has another.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        off_t size = 0;
        mode_t mode = 0;
        uid_t owner = 0;
        bool operator==(const Identity&) const = default;
    };

private:
    std::filesystem::path file_;
    std::string bootId_;
    std::uint64_t seconds_;
    // The record as it was when last found good.
    std::optional<Identity> good_;
};

} // namespace quorvello::BootRecord
