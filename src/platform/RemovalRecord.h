#pragma once

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/Hold.h"
#include "platform/StateFiles.h"

#include <optional>
#include <vector>

namespace quorvello {

// What the removal of the setup takes back before its administrator prompt, recorded before it takes it: the mode,
// with the end of a timed Always and the mode that Always replaced, and the holds. A prompt that is cancelled or
// fails puts them back at once; a removal cut short by the app's end leaves the record, and the next start puts them
// back. Stored as removal.json in the state folder, the mode under config.json's keys and the holds as runtime.json
// holds them.
struct RemovalRecord {
    Mode mode = Mode::auto_;
    std::optional<double> alwaysUntil;
    std::optional<Mode> modeBeforeAlways;
    std::vector<Hold> holds;

    bool operator==(const RemovalRecord&) const = default;

    static RemovalRecord of(const Config& settings, std::vector<Hold> holds);
    // `settings` with the recorded mode in them.
    Config modeIn(Config settings) const;

    // Nothing unless "holds" is a list of which every entry reads as a hold; the mode's keys read as in config.json.
    static std::optional<RemovalRecord> fromJson(const Json& value);
    Json toJson() const;

    // removal.json in the state folder.
    static StateFiles::Path file();
    // removal.json's record; nothing when there is none or it does not read.
    static std::optional<RemovalRecord> load();
    // Writes removal.json durably; false when it could not be written (errno says why).
    bool save() const;
    // Deletes removal.json.
    static void remove();
};

} // namespace quorvello
