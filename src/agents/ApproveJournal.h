#pragma once

#include "agents/JsonInPlace.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "platform/ConfigEnums.h"

#include <filesystem>
#include <optional>
#include <string>

// The record of "Approve everything", auto-approve.json in the state folder: what Claude Code's and Codex's settings
// held before it changed them, and when it ends. The record exists from before the first change until both tools
// are put back; its existence alone says that the switch is on, or still waiting to be put back.
namespace quorvello::AutoApprove {

// When the switch ends by itself: when the work finishes, at a time, or never (until the person turns it off).
enum class Ends { work, time, manual };

// The record as it is stored: one compact JSON object. Optional fields left out are written as nothing, and null
// reads as nothing (but for the two values of Claude Code's before, which may have been null); keys it does not know
// are passed over.
struct Journal {
    // Claude Code's "permissions" before, as far as putting back needs it: its value when it was no object (turning
    // on made it one); when it was an object, an object holding its "defaultMode" when it had one, of whatever
    // type. Nothing when there was none. Stored as "claudePermissions"; a record written before it was kept has
    // "claudeMode", the "defaultMode" when it was a text, read as {"defaultMode": <that text>}.
    std::optional<Json> claudePermissions;
    // Claude Code's "skipDangerousModePermissionPrompt" before, of whatever type; nothing when there was none.
    std::optional<Json> claudeSkip;
    // What turning on replaced in Claude Code's settings as the file wrote it (JsonInPlace::Edited::replaced: a value
    // of its own spelling, an empty object written over lines, a blank file), so that putting back writes it as it
    // was. Stored as "claudeTexts" when there is any; a record written before it was kept has none, and its values
    // come back in JSON's plain spelling.
    JsonInPlace::Texts claudeTexts;
    // Claude Code's settings still need putting back.
    bool claudeTouched = true;
    // Claude Code's settings file did not exist before: putting back deletes it again while it holds nothing else.
    bool claudeCreated = false;
    // The whole top-level "approval_policy" line of Codex's config before, when there was one.
    std::optional<std::string> codexApproval;
    // The same for "sandbox_mode".
    std::optional<std::string> codexSandbox;
    // Codex's config still needs putting back.
    bool codexTouched = true;
    // The same for Codex's config (through a link, the file it leads to): the link stays.
    bool codexCreated = false;
    // The absolute path of the Codex config that was changed: the place that CODEX_HOME named then, which another
    // process may not see the same. Records without it put back the config that codexURL() names.
    std::optional<std::string> codexPath;
    std::optional<Ends> ends;
    // When it ends by itself (work: a day after turning on; time: the hours given; manual: never).
    std::optional<Time> endsAt;
    // Work was seen while it ends with the work.
    std::optional<bool> sawWork;
    // When it was turned on.
    std::optional<Time> since;
    // Why the last attempt to put the settings back failed.
    std::optional<std::string> problem;

    bool operator==(const Journal&) const = default;

    // Nothing unless the value is an object with both touched flags, every known key of its type, and "ends" one
    // of the three words; times are Unix seconds with their fraction. The created flags are written only when true.
    static std::optional<Journal> fromJson(const Json& value);
    Json toJson() const;

    // What turning off goes by when the record cannot be read: both tools touched, nothing to put back in place
    // of our values.
    static Journal fallback() { return {}; }
};

// auto-approve.json in the state folder.
std::filesystem::path journalFile();
// The folder "approve-restore" beside it: the files with which the watchdog script puts the settings back.
std::filesystem::path restoreFolder();

// The Codex config that the record's changes went into: `codexPath`, else the one that codexURL() names now.
std::filesystem::path codexFile(const Journal& journal);

// The record exists: on, or still waiting to be put back.
bool isOn();
// The record, or nothing when it is missing or cannot be read or decoded.
std::optional<Journal> readJournal();
// Writes the record durably (temporary file, flush, rename), private to the user since the settings it copies
// often hold tokens. False when it could not be written.
bool save(const Journal& journal);

} // namespace quorvello::AutoApprove

namespace quorvello {

template <>
struct StoredWords<AutoApprove::Ends> {
    static constexpr std::array<std::pair<AutoApprove::Ends, std::string_view>, 3> all{{
        {AutoApprove::Ends::work, "work"},
        {AutoApprove::Ends::time, "time"},
        {AutoApprove::Ends::manual, "manual"},
    }};
};

} // namespace quorvello
