#pragma once

#include "core/Clock.h"
#include "core/Files.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The per-user state folder and the file operations every record in it goes through. The folder and every folder in
// it are private to the user (0700) and every file written into it is 0600 unless a mode is given, whatever the
// umask; nothing in it is written through a link that someone else planted there.
namespace quorvello::StateFiles {

using Path = std::filesystem::path;

// "$HOME/Library/Application Support/Quorvello". On first use (for each HOME) the folders missing on the way are
// created 0700, and the state folder itself is made 0700 when it is a folder of some other mode. A folder that
// cannot be created is not reported: each later write fails on its own.
Path dir();
// A file of the state folder.
Path file(std::string_view name);
// A folder inside the state folder, made a real folder private to the user (0700) whenever it is missing, has
// another mode or is something else (a link, a file), which is removed first. A folder that cannot be made so is
// not reported.
Path folder(std::string_view name);

// While one lives, dir() and folder() name their folders without creating or changing any, for a process that only
// looks (`doctor`). Folders are created as usual on the first use after it.
class LookOnly {
public:
    LookOnly();
    ~LookOnly();
    LookOnly(const LookOnly&) = delete;
    LookOnly& operator=(const LookOnly&) = delete;
};

// The most a file of the state folder may hold to be read: far more than any record the program writes.
inline constexpr std::size_t largestFile = 16 * 1024 * 1024;

// A file of the state folder, read only as a regular file of at most largestFile bytes (`Files::readRegular`): a
// named pipe, a device or a huge file in its place reads as unreadable, and never hangs nor exhausts the memory.
// Nothing when it cannot be read; errno tells a missing file (ENOENT) from one that is no regular file (EINVAL) or
// too large (EFBIG).
std::optional<std::string> read(const Path& source);

// Replaces the file so that a crash leaves the old or the new complete content: temporary file "<name>.tmp<pid>",
// created with `mode` (0600 when none is given; never wider, not even while written), fsync, rename. False, with
// the target untouched and no temporary file left, when any step fails; errno then tells why.
bool writeDurably(std::string_view data, const Path& target, std::optional<mode_t> mode = std::nullopt);
// The same replacement, with `mode`, asking `proceed` before it and showing `keep` what it takes the place of, read as
// read() reads (`Files::replaceSeeing`): a change that another writer made just before is seen there, and the target
// stays as it was when either says no (EAGAIN). Never opens for long nor replaces what is no regular file.
Files::WriteResult writeDurably(std::string_view data, const Path& target, mode_t mode,
                                const std::function<bool()>& proceed,
                                const std::function<bool(const std::optional<std::string>& replaced)>& keep);
// The same replacement without the flush to disk.
bool writeAtomically(std::string_view data, const Path& target, std::optional<mode_t> mode = std::nullopt);
// Keeps `text`, the content of a record that does not decode, beside it as "<stem>.broken-<Unix seconds of now><ext>"
// (config.json: "config.broken-1740830400.json"), so that replacing the record loses nothing. The copy appears whole
// and never over another file; it gets `mode`, or the record's own permission bits when none is given. A copy of
// the same bytes under that name counts as kept (a retry in the same second). Gives the copy's name; nothing when
// it could not be kept.
std::optional<std::string> setAside(const Path& record, std::string_view text, Time now,
                                    std::optional<mode_t> mode = std::nullopt);
// Deletes the temporary files that writes cut short by a crash left in the state folder and the folders in it.
void removeAbandonedTemporaries();
// Whether the file (a marker, say) exists; false when that cannot be told.
bool exists(const Path& target);
// Deletes the file or folder (a link itself, not what it names). Errors, a missing file among them, are ignored.
void remove(const Path& target);
// Makes the marker exist as a regular file with the current modification time: an existing one keeps its content,
// anything else in its place (a link, say) is replaced by an empty file. True when the marker is in place now.
bool touch(const Path& target);
// Moves a record that cannot even be read (a named pipe, a huge file) aside, under the name setAside() gives a copy,
// never over a file of that name. The name, or nothing when it could not be moved.
std::optional<std::string> moveAside(const Path& record, Time now);

} // namespace quorvello::StateFiles
