#pragma once

#include "core/Clock.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The per-user state folder and the file operations every record in it goes through.
namespace quorvello::StateFiles {

using Path = std::filesystem::path;

// The user's home folder: HOME, else the one the password database names, else "/".
Path home();
// "$HOME/Library/Application Support/Quorvello". Created on first use (for each HOME), with every folder this
// creates on the way private to the user (0700). A folder that cannot be created is not reported: each later
// write fails on its own.
Path dir();
// A file of the state folder.
Path file(std::string_view name);
// A folder inside the state folder, created private to the user (0700) whenever it is missing. A folder that
// cannot be created is not reported.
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

// Replaces the file so that a crash leaves the old or the new complete content: temporary file "<name>.tmp<pid>",
// created with `mode` when given (never wider, not even while written), fsync, rename. False, with the target
// untouched and no temporary file left, when any step fails; errno then tells why.
bool writeDurably(std::string_view data, const Path& target, std::optional<mode_t> mode = std::nullopt);
// The same replacement without the flush to disk.
bool writeAtomically(std::string_view data, const Path& target, std::optional<mode_t> mode = std::nullopt);
// Keeps `text`, the content of a record that does not decode, beside it as "<stem>.broken-<Unix seconds of now><ext>"
// (config.json: "config.broken-1740830400.json"), so that replacing the record loses nothing. The copy appears whole
// and never over another file; it gets `mode`, or the record's own permission bits when none is given. A copy of
// the same bytes under that name counts as kept (a retry in the same second). Gives the copy's name; nothing when
// it could not be kept.
std::optional<std::string> setAside(const Path& record, std::string_view text, Time now,
                                    std::optional<mode_t> mode = std::nullopt);
// Whether the file (a marker, say) exists; false when that cannot be told.
bool exists(const Path& target);
// Deletes the file or folder. Errors, a missing file among them, are ignored.
void remove(const Path& target);
// Makes the marker exist with the current modification time; an existing marker keeps its content. Errors are
// ignored: a caller that must know checks for the file afterwards.
void touch(const Path& target);

} // namespace quorvello::StateFiles
