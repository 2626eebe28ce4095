#pragma once

#include "agents/ClaudeSettings.h"
#include "core/Json.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Quorvello's own hooks in Claude Code's settings (~/.claude/settings.json): on each session start, prompt,
// notification, stop and session end Claude Code runs `event claude-code`, which records the agent's state. Only
// the program's own hooks are ever added or removed; the user's stay as they are, first. The file is read and
// written only through AutoApprove::readClaude and AutoApprove::writeClaude, so a change that Claude Code or another
// editor makes meanwhile is never overwritten.
namespace quorvello::ClaudeHooks {

// Marks a hook command as the program's own (together with "quorvello" in any letter case); it is also the verb and
// the argument that the hook runs.
inline constexpr std::string_view marker = "event claude-code";
// The hook events handled, in the order they are installed.
inline constexpr std::array<std::string_view, 5> events = {"SessionStart", "UserPromptSubmit", "Notification", "Stop",
                                                           "SessionEnd"};

// The hook's shell line, read anew at each call: through the command-line link when it points at this executable,
// else the executable itself with "cli". The path is quoted for the shell; the line does nothing when the path is
// no executable and always exits with 0.
std::string currentCommand();

// The settings with the program's hooks (re)installed for `command`: earlier ones removed, whatever path they ran,
// and one group of the program's own appended to each event's list, after the user's.
Json with(const Json& settings, const std::string& command);

// What "hooks" held before the program's hooks went in, as far as taking them out again needs it: nothing when
// there was no "hooks"; its value when it was no object; else an object with, for each of the five events it had,
// the event's value when it was no list of objects (the program's list took its place) and an empty list when it was
// one. Of the settings without the program's hooks.
std::optional<Json> before(const Json& settings);

struct Removed {
    Json settings;
    // Some hook of the program's was removed.
    bool any = false;
};
// The settings without any hook of the program's. A group goes only when removing the program's hooks left it
// empty; an event and "hooks" itself left empty become what they were `before` the hooks went in (as before()
// gives it), or go when there was nothing; everything else is left exactly as it is, an event whose value is no list
// of objects among it.
Removed without(Json settings, const std::optional<Json>& before = std::nullopt);

// Whether the settings file runs exactly `command` on all five events; false when it cannot be read.
bool installed(const std::string& command);

// Installs the hooks into the settings file, after keeping what they replace (before(), and the bytes that the file
// wrote it in) in the record "claude-hooks.json" of the state folder. Nothing on success, else one sentence saying
// what stopped it, with the settings file left as it was.
std::optional<std::string> install(const std::string& command);
// The same over settings read before: the file is written only while it still holds the bytes that were read.
std::optional<std::string> install(const AutoApprove::ClaudeSettings& read, const std::string& command);
// Takes the program's hooks out of the settings file, giving back what they replaced as the record keeps it, in the
// bytes it was written in, and then forgets the record. Throws what stopped it (EditError, a system error); the
// record then stays.
void uninstall();

// Where each install first keeps the settings file as it was: "~/.claude/settings.json.quorvello-backup".
std::filesystem::path backupFile();

} // namespace quorvello::ClaudeHooks
