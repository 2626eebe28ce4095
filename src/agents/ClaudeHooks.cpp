/*
 * Adds the program's hooks to Claude Code's settings and takes them out again without losing what
 * stood there before. The functions on Json values work out the new settings, while install() and
 * uninstall() do the reading and writing around them. Both rely on a record in the state folder,
 * which install() saves before it touches the settings and uninstall() clears only after the
 * settings are written.
 */
#include "agents/ClaudeHooks.h"

#include "agents/ForeignFile.h"
#include "core/JsonRead.h"
#include "core/Text.h"
#include "core/Utf8.h"
#include "host/SystemPaths.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <system_error>

namespace quorvello::ClaudeHooks {

namespace {

// Claude Code gives the hook this many seconds.
constexpr int hookTimeout = 10;

// An empty array passes too, so an event that held [] is treated as a list and comes back as [].
bool isListOfObjects(const Json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_object(); });
}

// A hook that runs the program's event verb.
bool isOurs(const Json& hook)
{
    const auto command = jsonMember<std::string>(hook, "command");
    return command && command->find(marker) != std::string::npos
        && Utf8::lowercased(*command).find("quorvello") != std::string::npos;
}

// The groups of an event without the program's hooks: a group that lost hooks keeps the others, or goes when it lost
// them all; the other groups stay exactly as they are.
Json withoutOurs(const Json& groups, bool& removed)
{
    Json kept = Json::array();
    for (Json group : groups) {
        const Json* hooks = JsonRead::member(group, "hooks");
        // A group whose list was empty from the start lands here as well, so it is kept and not
        // mistaken for one that we emptied.
        if (!hooks || !hooks->is_array() || std::none_of(hooks->begin(), hooks->end(), isOurs)) {
            kept.push_back(std::move(group));
            continue;
        }
        removed = true;
        // Built as a separate array because `hooks` points into `group`, whose member is replaced
        // below. From [user's, ours] the group keeps [user's]; from [ours] the whole group goes.
        Json left = Json::array();
        std::copy_if(hooks->begin(), hooks->end(), std::back_inserter(left),
                     [](const Json& hook) { return !isOurs(hook); });
        if (!left.empty()) {
            group["hooks"] = std::move(left);
            kept.push_back(std::move(group));
        }
    }
    return kept;
}

// Compares the whole command, unlike isOurs(), so a hook of ours that runs another path does not
// match.
bool runsCommand(const Json& group, const std::string& command)
{
    const Json* hooks = JsonRead::member(group, "hooks");
    return hooks && hooks->is_array() && std::any_of(hooks->begin(), hooks->end(), [&](const Json& hook) {
               return jsonMember<std::string>(hook, "command") == command;
           });
}

void writeBackup(const std::string& bytes)
{
    if (!ForeignFile::keepBackup(AutoApprove::claudeSettingsFile(), bytes))
        throw std::system_error(errno, std::generic_category(),
                                "Couldn't write ~/.claude/settings.json.quorvello-backup");
}

// The record of what the hooks replaced, claude-hooks.json in the state folder, private to the user: "hooks", what
// before() gives, and "texts", what the edit replaced as the file wrote it (JsonInPlace::Edited::replaced), each
// when there is any; no file when there is neither. Only writing it makes the state folder. A record written before
// the texts were kept has none: what it gives back comes in JSON's plain spelling.
constexpr std::string_view recordName = "claude-hooks.json";

struct Record {
    std::optional<Json> hooks;
    JsonInPlace::Texts texts;
};

Record recorded()
{
    const StateFiles::LookOnly onlyLooking;
    const auto text = StateFiles::read(StateFiles::file(recordName));
    const auto record = text ? JsonText::parse(*text) : std::nullopt;
    // A missing or unparsable record reads as an empty one, and without() then drops whatever the
    // hooks leave empty.
    if (!record)
        return {};
    const Json* hooks = JsonRead::anyMember(*record, "hooks");
    const Json* texts = JsonRead::member(*record, "texts");
    return {hooks ? std::optional(*hooks) : std::nullopt,
            texts ? JsonRead::textMembers(*texts).value_or(JsonInPlace::Texts()) : JsonInPlace::Texts()};
}

void record(const Record& kept)
{
    Json record = Json::object();
    if (kept.hooks)
        record["hooks"] = *kept.hooks;
    if (!kept.texts.empty())
        record["texts"] = kept.texts;
    // An empty record is stored as no file, which is how uninstall() forgets it.
    if (record.empty()) {
        const StateFiles::LookOnly onlyLooking;
        StateFiles::remove(StateFiles::file(recordName));
    } else if (!StateFiles::writeDurably(JsonText::compact(record), StateFiles::file(recordName), 0600)) {
        throw std::system_error(errno, std::generic_category(),
                                "Couldn't save Quorvello's record of your hooks, so nothing was changed.");
    }
}

} // namespace

std::string currentCommand()
{
    const bool linked = Setup::cliInstalled();
    const std::string path = Text::shellQuoted(linked ? SystemPaths::cliLink.resolved() : Setup::executablePath());
    // With P as the quoted path this gives `[ -x P ] && P cli event claude-code; exit 0`, or the
    // same without "cli" through the link. isOurs() also looks for "quorvello", which only the
    // path can supply here.
    return "[ -x " + path + " ] && " + path + (linked ? " " : " cli ") + std::string(marker) + "; exit 0";
}

Json with(const Json& settings, const std::string& command)
{
    // Removing first keeps a repeated install at one group of ours per event.
    Json result = without(settings).settings;
    const Json* found = JsonRead::member(result, "hooks");
    Json hooks = found && found->is_object() ? *found : Json::object();
    const Json group = {{"hooks", Json::array({{{"type", "command"}, {"command", command}, {"timeout", hookTimeout}}})}};
    for (const std::string_view name : events) {
        const std::string event(name);
        const Json* listed = JsonRead::member(hooks, event);
        // A value that is no list of objects gives way to a new list; before() is what preserves
        // it.
        Json groups = listed && isListOfObjects(*listed) ? *listed : Json::array();
        groups.push_back(group);
        hooks[event] = std::move(groups);
    }
    result["hooks"] = std::move(hooks);
    return result;
}

std::optional<Json> before(const Json& settings)
{
    const Json* hooks = JsonRead::anyMember(settings, "hooks");
    if (!hooks)
        return std::nullopt;
    if (!hooks->is_object())
        return *hooks;
    // Example: {"Stop": [a group], "Notification": "x"} gives {"Stop": [], "Notification": "x"}.
    // The user's groups need no copy, since they stay in the settings; an event left out here is
    // one to erase later.
    Json kept = Json::object();
    for (const std::string_view event : events)
        if (const Json* value = JsonRead::anyMember(*hooks, event))
            kept[std::string(event)] = isListOfObjects(*value) ? Json::array() : *value;
    return kept;
}

// Rebuilds "hooks" event by event and consults `before` only for what our removal emptied.
Removed without(Json settings, const std::optional<Json>& before)
{
    const Json* found = JsonRead::member(settings, "hooks");
    if (!found || !found->is_object())
        return {std::move(settings), false};
    const bool hadObject = before && before->is_object();
    bool removed = false;
    Json hooks = Json::object();
    for (const auto& [event, groups] : found->items()) {
        bool fromThis = false;
        Json kept = isListOfObjects(groups) ? withoutOurs(groups, fromThis) : groups;
        // An event that lost nothing is kept even when empty. One that held only our group returns
        // to its value in `before`, so {"Stop": []} there gives back [], and without an entry for
        // it the event disappears.
        if (!fromThis || !kept.empty())
            hooks[event] = std::move(kept);
        else if (const Json* was = hadObject ? JsonRead::anyMember(*before, event) : nullptr)
            hooks[event] = *was;
        removed = removed || fromThis;
    }
    if (!removed)
        return {std::move(settings), false};
    // When nothing is left, "hooks" is erased if it did not exist, regains its old value if that
    // was no object, and stays as {} if it was one. `*before` is reached only with a value, as
    // this first branch takes the case without.
    if (hooks.empty() && !before)
        settings.erase("hooks");
    else
        settings["hooks"] = hooks.empty() && !hadObject ? *before : std::move(hooks);
    return {std::move(settings), true};
}

// False as soon as one event lacks the exact command, so hooks written for an executable that has
// since moved count as not installed.
bool installed(const std::string& command)
{
    Json settings;
    try {
        settings = AutoApprove::readClaude(false).settings;
    } catch (const std::exception&) {
        return false;
    }
    const Json* hooks = JsonRead::member(settings, "hooks");
    return hooks && hooks->is_object() && std::all_of(events.begin(), events.end(), [&](std::string_view event) {
               const Json* groups = JsonRead::member(*hooks, event);
               return groups && isListOfObjects(*groups)
                   && std::any_of(groups->begin(), groups->end(),
                                  [&](const Json& group) { return runsCommand(group, command); });
           });
}

std::optional<std::string> install(const std::string& command)
{
    // Reading can throw as well, so it needs its own handler to become a returned sentence.
    try {
        return install(AutoApprove::readClaude(false), command);
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::optional<std::string> install(const AutoApprove::ClaudeSettings& read, const std::string& command)
{
    try {
        if (read.bytes)
            writeBackup(*read.bytes);
        // Hooks of an earlier install give back what they replaced first, so that the record keeps what was there,
        // in the texts the file had before that install.
        Record kept = recorded();
        // The edit below still starts from the bytes read; this stripped form is only the basis
        // for the new settings and for before().
        const Json settings = without(read.settings, kept.hooks).settings;
        const JsonInPlace::Edited edit = AutoApprove::claudeEdit(with(settings, command), read.bytes);
        kept.hooks = before(settings);
        // Inserting leaves keys that are already present alone, so texts kept at an earlier
        // install win over those that this edit replaced.
        kept.texts.insert(edit.replaced.begin(), edit.replaced.end());
        // Must come before the write: if saving fails, it throws while the settings file is still
        // untouched.
        record(kept);
        AutoApprove::writeClaude(edit, read.bytes);
        return std::nullopt;
    } catch (const std::exception& error) {
        return error.what();
    }
}

void uninstall()
{
    const auto read = AutoApprove::readClaude(false);
    const Record kept = recorded();
    // With none of our hooks found the file is not written, but the record is still cleared.
    if (auto removed = without(read.settings, kept.hooks); removed.any)
        AutoApprove::writeClaude(AutoApprove::claudeEdit(removed.settings, read.bytes, kept.texts), read.bytes);
    // Last, because a throw above must leave the record for another try.
    record({});
}

std::filesystem::path backupFile()
{
    return ForeignFile::backupOf(AutoApprove::claudeSettingsFile());
}

} // namespace quorvello::ClaudeHooks
