#pragma once

#include "core/Clock.h"
#include "core/Json.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace quorvello {

// config.json as one look found it: what stands at its name, and what it holds. The look never waits on what it
// finds there: only a regular file is opened, and read without waiting.
struct SettingsFile {
    enum class State {
        // No file, nor a link to one.
        missing,
        // A file whose content could not be read (an I/O error, no permission, far too large): `reason`.
        unreadable,
        // Something that is no regular file (a folder, a named pipe, a socket, a device): `reason`.
        notAFile,
        // A `text` that is empty or holds no JSON object and changed a moment ago: a writer is at work on it.
        beingWritten,
        // A `text` that holds no JSON object and has stayed so.
        broken,
        // A `text` that holds the JSON object `object`.
        read,
    };

    // How long after its last change a text that holds no JSON object counts as being written: longer than a writer
    // that empties the file and then writes it takes, and than the tick between a save that waits and its retry.
    static constexpr Duration settling = std::chrono::seconds(2);

    State state = State::missing;
    // Why it cannot be read, or is no file, in the words the save warning gives.
    std::string reason;
    // What the system said when it could not be read ("Input/output error").
    std::string error;
    std::string text;
    Json object;
    // Where the settings are written: config.json, or the regular file of the user's that it links to (kept in a
    // folder of dotfiles, say), which is then replaced in its own folder so that the link stays.
    std::filesystem::path target;

    // Looks at config.json once; `now` tells a text being written from one that stays broken.
    static SettingsFile look(Time now);
};

} // namespace quorvello
