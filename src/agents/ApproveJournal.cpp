/*
 * Translates the journal between its struct and JSON and keeps it in a single file of the state
 * folder. Reading runs from file text through a parsed value to fromJson, and a failure at any of
 * these steps gives the same empty result; saving runs the other way, from toJson through compact
 * text to a durable write. The on/off answer looks only at whether the file exists, so isOn can be
 * true while readJournal gives nothing, and a caller has to handle that pair.
 */
#include "agents/ApproveJournal.h"

#include "agents/CodexConfig.h"
#include "core/JsonRead.h"
#include "platform/StateFiles.h"

namespace quorvello::AutoApprove {

namespace {

// A text that is none of the stored words gives nothing, just as a value that is no text does.
std::optional<Ends> endsWord(const Json& value)
{
    const auto word = JsonRead::text(value);
    return word ? fromStoredWord<Ends>(*word) : std::nullopt;
}

std::optional<Time> moment(const Json& value)
{
    const auto seconds = JsonRead::number(value);
    return seconds ? std::optional(fromUnixSeconds(*seconds)) : std::nullopt;
}

// The member, null included; nothing when it is missing.
std::optional<Json> copyOf(const Json& object, std::string_view key)
{
    const Json* found = JsonRead::anyMember(object, key);
    return found ? std::optional<Json>(*found) : std::nullopt;
}

// Claude Code's "permissions" before, from a record of now or of before it was kept whole; false when the older
// form does not read.
bool readPermissions(const Json& value, std::optional<Json>& permissions)
{
    std::optional<std::string> mode;
    if (!JsonRead::optionalMember(value, "claudeMode", mode, JsonRead::text))
        return false;
    // The whole value wins over the older "claudeMode", which counts only when "claudePermissions"
    // is missing: {"claudeMode": "plan"} alone reads as {"defaultMode": "plan"}. A
    // "claudePermissions" of null is present, so it is kept as null.
    permissions = copyOf(value, "claudePermissions");
    if (!permissions && mode)
        permissions = Json{{"defaultMode", *mode}};
    return true;
}

} // namespace

std::optional<Journal> Journal::fromJson(const Json& value)
{
    // Both flags are required because they say which tool still needs putting back; a default here
    // could skip one or redo it.
    const auto claudeTouched = JsonRead::requiredMember(value, "claudeTouched", JsonRead::boolean);
    const auto codexTouched = JsonRead::requiredMember(value, "codexTouched", JsonRead::boolean);
    if (!claudeTouched || !codexTouched)
        return std::nullopt;
    Journal journal;
    journal.claudeTouched = *claudeTouched;
    journal.codexTouched = *codexTouched;
    // These three are read into optionals first, since the journal's own fields cannot express
    // "missing"; the defaults are filled in at the end.
    std::optional<bool> claudeCreated;
    std::optional<bool> codexCreated;
    std::optional<JsonInPlace::Texts> claudeTexts;
    // One member of the wrong type refuses the whole record: "sawWork": "yes" gives nothing, not a
    // journal without sawWork.
    if (!JsonRead::optionalMember(value, "claudeCreated", claudeCreated, JsonRead::boolean)
        || !JsonRead::optionalMember(value, "claudeTexts", claudeTexts, JsonRead::textMembers)
        || !JsonRead::optionalMember(value, "codexCreated", codexCreated, JsonRead::boolean)
        || !readPermissions(value, journal.claudePermissions)
        || !JsonRead::optionalMember(value, "codexApproval", journal.codexApproval, JsonRead::text)
        || !JsonRead::optionalMember(value, "codexSandbox", journal.codexSandbox, JsonRead::text)
        || !JsonRead::optionalMember(value, "codexPath", journal.codexPath, JsonRead::text)
        || !JsonRead::optionalMember(value, "ends", journal.ends, endsWord)
        || !JsonRead::optionalMember(value, "endsAt", journal.endsAt, moment)
        || !JsonRead::optionalMember(value, "sawWork", journal.sawWork, JsonRead::boolean)
        || !JsonRead::optionalMember(value, "since", journal.since, moment)
        || !JsonRead::optionalMember(value, "problem", journal.problem, JsonRead::text))
        return std::nullopt;
    // Read outside the chain above because a value of whatever type is valid here, so it has no
    // way to fail.
    journal.claudeSkip = copyOf(value, "claudeSkip");
    journal.claudeTexts = claudeTexts.value_or(JsonInPlace::Texts());
    journal.claudeCreated = claudeCreated.value_or(false);
    journal.codexCreated = codexCreated.value_or(false);
    return journal;
}

Json Journal::toJson() const
{
    Json object = {{"claudeTouched", claudeTouched}, {"codexTouched", codexTouched}};
    // Writes the key only when the field holds a value, passed through `written`. A held JSON null
    // counts as a value and is written as null, which copyOf reads back, so "was null" and "was
    // missing" stay apart.
    const auto put = [&](const char* key, const auto& field, auto written) {
        if (field)
            object[key] = written(*field);
    };
    const auto same = [](const auto& value) { return value; };
    put("claudePermissions", claudePermissions, same);
    put("claudeSkip", claudeSkip, same);
    if (!claudeTexts.empty())
        object["claudeTexts"] = claudeTexts;
    put("codexApproval", codexApproval, same);
    put("codexSandbox", codexSandbox, same);
    put("codexPath", codexPath, same);
    put("ends", ends, [](Ends value) { return std::string(storedWord(value)); });
    put("endsAt", endsAt, unixSeconds);
    put("sawWork", sawWork, same);
    put("since", since, unixSeconds);
    put("problem", problem, same);
    // A false flag is left out, and fromJson reads the missing key as false again.
    for (const auto& [key, created] : {std::pair{"claudeCreated", claudeCreated}, std::pair{"codexCreated", codexCreated}})
        if (created)
            object[key] = true;
    return object;
}

std::filesystem::path journalFile()
{
    return StateFiles::file("auto-approve.json");
}

std::filesystem::path restoreFolder()
{
    return StateFiles::file("approve-restore");
}

std::filesystem::path codexFile(const Journal& journal)
{
    return journal.codexPath ? std::filesystem::path(*journal.codexPath) : codexURL();
}

bool isOn()
{
    return StateFiles::exists(journalFile());
}

std::optional<Journal> readJournal()
{
    const auto text = StateFiles::read(journalFile());
    const auto value = text ? JsonText::parse(*text) : std::nullopt;
    return value ? Journal::fromJson(*value) : std::nullopt;
}

bool save(const Journal& journal)
{
    // Mode 0600 lets only the file's owner read and write it.
    return StateFiles::writeDurably(JsonText::compact(journal.toJson()), journalFile(), 0600);
}

} // namespace quorvello::AutoApprove
