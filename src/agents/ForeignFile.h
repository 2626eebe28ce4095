#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Files that belong to other tools (Claude Code's settings, Codex's config). They are read together with what
// they held, so a writer can replace one only while it still holds that, and they are replaced as the same file:
// a link stays a link and the permission bits stay as they were.
namespace quorvello::ForeignFile {

using Path = std::filesystem::path;

struct Content {
    enum class State { missing, unreadable, read };
    State state;
    // What the file held, when read.
    std::string bytes;

    bool operator==(const Content&) const = default;
};

// What the file holds now. A file that does not exist, also behind a link or below a folder that is not one, is
// missing; one that exists but cannot be read whole is unreadable.
Content read(const Path& file);

// Replaces what the file holds with `data`, atomically (a temporary file beside it, flushed to disk, renamed over
// it). A symbolic link is followed to the file it finally leads to, which is replaced instead; that file keeps
// its permission bits, and a new one is made 0600. Missing folders on the way are created. Throws
// std::system_error (std::filesystem::filesystem_error for the folders).
void replace(const Path& file, std::string_view data);

// As replace, but only while what the file holds now (read when the new content is written and about to take its
// place) is as `stillSo` wants it: false, with nothing changed, when it is not. How a writer that read the file
// before refuses to overwrite what another program wrote in between.
bool replaceIf(const Path& file, std::string_view data, const std::function<bool(const Content& now)>& stillSo);

// Deletes the file (the one a link finally leads to; the link stays) while what it holds now is as `stillSo` wants
// it: false, with nothing deleted, when it is not. A file already gone counts as deleted. Throws std::system_error
// when it cannot be deleted.
bool removeIf(const Path& file, const std::function<bool(const Content& now)>& stillSo);

// "<file>.quorvello-backup": where a copy of the file is kept before it is rewritten.
Path backupOf(const Path& file);
// Keeps `bytes`, as read from the file, in its backup, replacing an older one atomically; the copy gets the file's
// permission bits (0600 when the file has none to give). False when it cannot be written; errno then tells why.
bool keepBackup(const Path& file, std::string_view bytes);

} // namespace quorvello::ForeignFile
