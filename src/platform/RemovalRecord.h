#pragma once

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/Hold.h"
#include "platform/StateFiles.h"

#include <optional>
#include <vector>

namespace quorvello {

struct StoredRemoval;

// What the removal of the setup takes back before its administrator prompt, recorded before it takes it: the mode,
// with the end of a timed Always and the mode that Always replaced, and the holds; and how far the removal got. A
// prompt that is cancelled or fails puts them back at once. A removal cut short by the app's end leaves the record:
// the next start finishes one whose prompt was accepted and puts back what the others took back. Stored as
// removal.json in the state folder, the mode under config.json's keys, the holds as runtime.json holds them.
struct RemovalRecord {
    Mode mode = Mode::auto_;
    std::optional<double> alwaysUntil;
    std::optional<Mode> modeBeforeAlways;
    std::vector<Hold> holds;
    // The removal has come to its administrator prompt: from then on the rule and the link tell whether the prompt
    // was accepted. Without it ("promptAsked" left out), the removal ended before its prompt.
    bool promptAsked = false;

    bool operator==(const RemovalRecord&) const = default;

    static RemovalRecord of(const Config& settings, std::vector<Hold> holds);
    // `settings` with the recorded mode in them.
    Config modeIn(Config settings) const;

    // Nothing unless "holds" is a list of which every entry reads as a hold and "promptAsked", when there, is true or
    // false; the mode's keys read as in config.json.
    static std::optional<RemovalRecord> fromJson(const Json& value);
    Json toJson() const;

    // removal.json in the state folder.
    static StateFiles::Path file();
    // What removal.json holds, telling a missing file from one that does not read.
    static StoredRemoval load();
    // Writes removal.json durably; false when it could not be written (errno says why).
    bool save() const;
    // Deletes removal.json.
    static void remove();
};

// What removal.json holds.
struct StoredRemoval {
    // Nothing when there is no file, or it does not read as a record.
    std::optional<RemovalRecord> record;
    // The file is there but cannot be read, or does not read as a record.
    bool unreadable = false;
};

} // namespace quorvello
