#pragma once

#include "core/Json.h"

#include <sys/types.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quorvello {

// config.json as one look found it: what stands at its name, and what it holds. The look never waits on what it
// finds there: only a regular file is opened, and read without waiting.
//
// A link at config.json is followed only where it is the user's own, in a folder nobody else may make names in
// (Files::ownFolder), and names a regular file of the user's (kept in a folder of dotfiles, say): that file is then
// read, watched and written in its own folder, with its own mode, so that the link stays. Any other link (another's,
// in a folder others may write, to another's file, to no file, in a loop) counts as no file: it is replaced at the
// next save as a file is, and what it names is neither read nor touched.
struct SettingsFile {
    enum class State {
        // No file, nor a link that is followed.
        missing,
        // A file whose content could not be read (an I/O error, no permission, far too large): `reason`.
        unreadable,
        // Something that is no regular file (a folder, a named pipe, a socket, a device): `reason`.
        notAFile,
        // A `text` that is empty or holds no JSON object: a writer may be at work on it, until it has stayed so for
        // longer than a writer takes (SettingsStore tells, by its own sightings of it).
        beingWritten,
        // A `text` that holds no JSON object and has stayed so.
        broken,
        // A `text` that holds the JSON object `object`.
        read,
    };

    // What tells one content of the file from another without reading it: its modification time, size and file
    // number.
    struct Stamp {
        timespec modified;
        off_t size;
        ino_t inode;

        bool operator==(const Stamp& other) const;
    };

    State state = State::missing;
    // Why it cannot be read, or is no file, in the words the save warning gives.
    std::string reason;
    // What the system said when it could not be read ("Input/output error").
    std::string error;
    std::string text;
    Json object;
    // Where the settings are written (location()), and with what mode: 0600, or the linked file's own.
    std::filesystem::path target;
    mode_t mode = 0600;
    // The stamp of what stood at the target when it was looked at, taken before its text was read; nothing when
    // nothing stood there. A file whose stamp is another now has moved since.
    std::optional<Stamp> seen;

    // Looks at config.json once; a text that holds no JSON object is found being written.
    static SettingsFile look();
    // config.json read as holding `text`, which holds a JSON object, at `target` with `mode`.
    static SettingsFile holding(std::string text, std::filesystem::path target, mode_t mode);

    // Where the settings are read and written: config.json, or the file of the user's that it links to.
    static std::filesystem::path location();
    // The file that config.json names while it is a link of the user's own in a folder nobody else may make names in,
    // whether that file is there or not (its folder removed, to be made again); config.json itself otherwise.
    static std::filesystem::path linked();
    // The stamp of what stands at the location (a link not followed itself); nothing when nothing does.
    static std::optional<Stamp> stamp(const std::filesystem::path& location);
    // Deletes the temporary files that a save through a link, cut short by a kill, left beside the linked file.
    static void removeAbandonedTemporaries();
};

} // namespace quorvello
