#pragma once

#include "core/Clock.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::Files {

using Path = std::filesystem::path;

enum class Flush { toDisk, none };

// The user's home folder: HOME, else the one the password database names, else "/".
Path home();

// Replaces the file so that a reader sees the old or the new complete content: a temporary file
// "<name>.tmp<pid>" beside it, created with `mode` when given (never wider, not even while written), written,
// flushed to disk when asked and renamed over the target. False, with the target untouched and no temporary file
// left, when any step fails; errno then tells why. When `proceed` is given, it is asked just before the rename
// whether the new content is still to take the target's place; a no gives false with errno ECANCELED.
bool replace(std::string_view data, const Path& target, std::optional<mode_t> mode, Flush flush,
             const std::function<bool()>& proceed = {});

// What a write came to: done, or the error (errno's value) and the file that the failing step concerns: the target,
// or the temporary file written beside it.
struct WriteResult {
    int error = 0;
    Path file;

    bool done() const { return error == 0; }
};

// Replaces the file as replace() does, flushed to disk, and shows `keep` what the new content takes the place of,
// read as a regular file of at most `limit` bytes (nothing when no file was there, a link counting as none): where the
// names can be exchanged, what the file held at the very moment the two names were exchanged, so that a change
// another writer made just before is never lost unseen; where they cannot (a file system, a kernel or a sandbox that
// refuses the exchange), what it held as read just before the rename. `proceed` is asked first, once the new content
// is on disk, whether it is still to take the target's place (a target that moved meanwhile is left to its writer).
// When either says no, the target stays as it was (exchanged back after `keep`'s no: a writer that still has it open
// goes on writing it in its place) and the error is EAGAIN. Neither a target that is no regular file (a folder:
// EISDIR; a named pipe, a socket, a device: EINVAL) nor one whose content cannot be read is opened for long or
// replaced; a link is replaced itself, and what it names neither read nor touched.
WriteResult replaceSeeing(std::string_view data, const Path& target, mode_t mode, std::size_t limit,
                          const std::function<bool()>& proceed,
                          const std::function<bool(const std::optional<std::string>& replaced)>& keep);

// A file that this process replaces again and again, as replace() does (no flush to disk), at the least cost. Its
// temporary file "<name>.tmp<pid>" is kept between replacements and trades names with the target, so that a
// replacement creates and deletes no file: it costs four system calls (the temporary file's opening, its write, its
// close and the exchange of names) and leaves the file system no new file to allocate. The temporary file, which
// holds the content before the latest, goes when the rewriter does. The mode is set on a new temporary file only
// when the umask of the process, as it was when the rewriter was made, would narrow it. Where the target is missing
// or the file system cannot exchange names, the temporary file is renamed over the target as replace() does.
class Rewriter {
public:
    Rewriter(Path target, mode_t mode);
    ~Rewriter();
    Rewriter(const Rewriter&) = delete;
    Rewriter& operator=(const Rewriter&) = delete;

    // False, with the target untouched and no temporary file left, when any step fails; errno then tells why.
    bool replace(std::string_view data);
    const Path& target() const { return target_; }

private:
    // Writes `data` into the temporary file: the one this rewriter left, else a new one. Keeps errno.
    bool fillTemporary(std::string_view data);
    // Removes the temporary file after a failure. Keeps errno.
    bool fail();

    Path target_;
    Path temporary_;
    mode_t mode_;
    bool setsMode_;
    // The lengths of what the temporary file and the target hold, while they are files this rewriter wrote.
    std::optional<std::size_t> temporaryLength_;
    std::optional<std::size_t> targetLength_;
};

// Creates each missing folder of the path, from the top down, with `mode` whatever the umask, so that a folder this
// program makes is no wider than asked (the folders there already stay as they are). True when the path is a folder
// afterwards; otherwise errno tells why.
bool createFolders(const Path& path, mode_t mode = 0700);

// Whether `folder` is a folder of this user's in which nobody else may make names (neither its group nor others may
// write in it): whatever stands in it, only the user (or root) can have put there.
bool ownFolder(const Path& folder);

// Writes all of `data` to the descriptor, going on after interruptions; false when a write fails.
bool writeAll(int fd, std::string_view data);

// Creates the file with `data` and `mode`, never over an existing one: a temporary file beside it, written,
// flushed to disk and linked under the target's name, so the target appears only complete. False, with nothing
// left behind, when the target exists (errno EEXIST) or any step fails; errno then tells why.
bool createNew(std::string_view data, const Path& target, mode_t mode);

// Deletes, in the folder (not below it), the temporary files that replace() and createNew() leave when their writer
// dies before finishing: "<name>.tmp<pid>" of a pid that runs no process. Only those of the file named `of`, when
// given. Errors are ignored.
void removeAbandonedTemporaries(const Path& folder, std::string_view of = {});

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read(const Path& source);
// The whole content of a regular file (a link to one is followed) of at most `limit` bytes, or nothing when it
// cannot be read; errno then tells why: ENOENT when it is missing, EINVAL when it is no regular file (a named pipe,
// a device), EFBIG when it is larger. It never waits for a writer and never reads more than `limit` + 1 bytes, even
// from a file that grows or claims to be empty (as those of /proc do).
std::optional<std::string> readRegular(const Path& source, std::size_t limit);

// The file's modification time, to the nanosecond; nothing when it cannot be examined (no file) or lies too far out
// for a time point (touched to the year 3000).
std::optional<Time> modified(const Path& source);

} // namespace quorvello::Files
