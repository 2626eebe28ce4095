/*
 * Pairs every tool the agent can list with the work done when it is called. A call finds its row
 * through findTool and runs the row's callable with the arguments and a sender. Rows that need no
 * change use passing or plain; the named functions first complete or rewrite the arguments, or
 * mask the ntfy topic in the reply before it is handed back. Timeouts pass through inSeconds, and
 * the caller's identity comes from session(), so holds are made and ended under the same pid. The
 * one thing kept between calls is the table itself, which tools() builds once.
 */
#include "commands/MCPTools.h"

#include "commands/CliOutput.h"
#include "commands/CommandArgs.h"
#include "commands/RequestClient.h"
#include "commands/SettingsSchema.h"
#include "commands/SetupPrompt.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quorvello::MCPServer {

namespace {

using std::chrono::seconds;

// The description of quorvello_keep_awake tells the agent "2 hours", so the two have to change
// together.
constexpr int sessionHoldMinutes = 120;
// What a set ntfy topic, the push alerts' only secret, shows as in replies that go on to the agent's model.
constexpr std::string_view hiddenTopic = "(hidden)";

// The cast drops any part of a second, so 2.9 s becomes 2 s and anything below one second becomes
// 0.
seconds inSeconds(Duration timeout)
{
    return std::chrono::duration_cast<seconds>(timeout);
}

// The agent session that the server works for: the process that started it, asked at every call, since the server
// may outlive it.
int session()
{
    // getppid cannot fail. Once the starting process has exited, the system gives the server
    // another parent and this returns that parent's pid, so a pid read earlier may differ from one
    // read now.
    return static_cast<int>(::getppid());
}

// Sends `cmd` with the call's arguments as they came.
Call passing(std::string cmd, Duration timeout = CLI::Timeouts::standard)
{
    // The closure owns its command name and the timeout already converted, because it lives on in
    // the table long after this function has returned. The arguments are not filtered: null and
    // unknown members reach the app too, and the schema's property names are therefore the names
    // the command receives.
    return [cmd = std::move(cmd), timeout = inSeconds(timeout)](const Json& arguments, const CLI::Sender& send) {
        return send(cmd, arguments, timeout);
    };
}

// Sends `cmd` without arguments, whatever the call gave.
Call plain(std::string cmd, Duration timeout = CLI::Timeouts::standard)
{
    // The schema from noArguments does not forbid extra members, so an agent may still send some;
    // they are dropped here and the command gets an empty object.
    return [cmd = std::move(cmd), timeout = inSeconds(timeout)](const Json&, const CLI::Sender& send) {
        return send(cmd, Json::object(), timeout);
    };
}

// A hold owned by the session. Without minutes and pid it also ends with the session, or after two hours. A
// member that is null counts as left out, and so do minutes that the hold command would not read as a number
// (-5, "abc"): either way the session gets its own hold and not one that never ends.
Json keepAwake(const Json& arguments, const CLI::Sender& send)
{
    // Nulls are left out while copying, so that the contains() tests below see them as missing:
    // {"reason": "x", "pid": null} becomes {"reason": "x"}.
    Json args = Json::object();
    for (const auto& [key, value] : arguments.items())
        if (!value.is_null())
            args[key] = value;
    // The reading serves only as a test, with the largest double as its limit; minutes that pass
    // go on just as the agent wrote them. Erasing does nothing when the member was never there.
    if (!CommandArgs(args).num("minutes", std::numeric_limits<double>::max()))
        args.erase("minutes");
    const int agent = session();
    // Set after the copy, so an "owner" among the call's arguments is overwritten and the hold
    // belongs to the calling session.
    args["owner"] = agent;
    // For session 4321, {"reason": "build"} goes out with owner 4321, pid 4321 and minutes 120.
    // With {"reason": "build", "minutes": 30} only the owner is added, so that hold is not tied to
    // the session's process.
    if (!args.contains("minutes") && !args.contains("pid")) {
        args["pid"] = agent;
        args["minutes"] = sessionHoldMinutes;
    }
    return send("hold", args, inSeconds(CLI::Timeouts::standard));
}

// Ends one of the session's holds, or all of them; never a hold of anyone else.
Json release(const Json& arguments, const CLI::Sender& send)
{
    // Read from the same source as the "owner" that keepAwake sends, which is what links a release
    // to the session's own holds. Both commands below carry it.
    const int agent = session();
    if (const auto id = jsonMember<std::string>(arguments, "hold_id"))
        return send("release_own", {{"id", *id}, {"pid", agent}}, inSeconds(CLI::Timeouts::standard));
    // Without a hold id the pid alone is sent, which asks for all holds of the session to end.
    return send("release_pid", {{"pid", agent}}, inSeconds(CLI::Timeouts::standard));
}

// The value goes as its text form (true as "1", 0.5 as "0.5"), which the settings vocabulary reads.
Json setSetting(const Json& arguments, const CLI::Sender& send)
{
    // The arguments are const, so the conversion works on a copy. A missing or null value is
    // passed on as it came, leaving the app to answer for it.
    Json args = arguments;
    if (const auto value = args.find("value"); value != args.end() && !value->is_null())
        *value = CLI::textForm(*value);
    return send("set", args, inSeconds(CLI::Timeouts::standard));
}

// Changes the value in place. An empty string stays empty, so the agent can still tell that no
// topic is set, and a value that is not a string is left alone.
void hideTopic(Json& value)
{
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
        value = hiddenTopic;
}

// Asks for the settings list and masks the value of the "ntfy_topic" entry before the reply leaves
// for the agent.
Json settingsWithoutTopic(const Json&, const CLI::Sender& send)
{
    // Kept non-const because the masking edits the reply itself. If the reply has no "settings"
    // array, as a failed one may not, it is returned unchanged.
    Json reply = send("schema", Json::object(), inSeconds(CLI::Timeouts::standard));
    if (const auto settings = reply.find("settings"); settings != reply.end() && settings->is_array())
        for (Json& setting : *settings)
            if (jsonMember<std::string>(setting, "key") == "ntfy_topic" && setting.contains("value"))
                hideTopic(setting["value"]);
    return reply;
}

// Does for the whole configuration what settingsWithoutTopic does for the list. The topic is a
// direct member here and is spelled "ntfyTopic", not "ntfy_topic", so renaming either key in the
// app means changing the matching function, or the topic would show.
Json configWithoutTopic(const Json&, const CLI::Sender& send)
{
    Json reply = send("config", Json::object(), inSeconds(CLI::Timeouts::standard));
    if (const auto config = reply.find("config"); config != reply.end() && config->is_object())
        if (const auto topic = config->find("ntfyTopic"); topic != config->end())
            hideTopic(*topic);
    return reply;
}

// Answers without using the sender, so it works even when the app cannot be reached. The "ok"
// member gives the reply the same form as the app's.
Json setupPromptReply(const Json&, const CLI::Sender&)
{
    return {{"ok", true}, {"prompt", setupPrompt}};
}

// The properties have to be an explicit empty object, since a default Json is null and would be
// listed as "properties": null.
Json noArguments()
{
    return schema(Json::object(), {});
}

// Taken from the settings schema, so a setting added there becomes an allowed key of
// quorvello_set_setting without an edit here.
Json settingKeys()
{
    Json keys = Json::array();
    for (const SettingSpec& setting : SettingsSchema::all())
        keys.push_back(setting.key);
    return keys;
}

// Each row fills the members of Tool by position: name, description, schema, call. Reordering
// those members would break every row.
std::vector<Tool> table()
{
    // Descriptions refer to other tools by name, so renaming a tool means searching the texts as
    // well. For the rows that use passing, a property renamed in the schema also changes what the
    // app is sent.
    return {
        {"quorvello_status",
         "Get Quorvello's state: whether the Mac is being kept awake and why, lid open/closed, battery, estimated "
         "hours left with the lid closed, which agents/apps it's watching, active holds, and the apps using the most "
         "power.",
         noArguments(), plain("status")},
        {"quorvello_keep_awake",
         "Keep the Mac awake, including with the lid closed, while you work. By default the hold ends when this "
         "Claude session ends or after 2 hours, whichever is first. Pass minutes for a fixed time, or pid to tie it "
         "to a process (e.g. a long build). Returns a hold id: call quorvello_release as soon as the work is done. "
         "Battery limit and heat guard still apply.",
         schema({{"reason", prop("string", "Short reason shown to the user, e.g. 'Training the model'")},
                 {"minutes", prop("number", "Optional. End automatically after this many minutes.")},
                 {"pid", prop("integer", "Optional. End automatically when this process exits.")}},
                {"reason"}),
         keepAwake},
        {"quorvello_release",
         "End a hold this session made with quorvello_keep_awake so the Mac can sleep normally again. Omit hold_id "
         "to end all of this session's holds (never anyone else's).",
         schema({{"hold_id", prop("string", "Hold id to end")}}, {}), release},
        {"quorvello_set_mode",
         "Set Quorvello's mode. auto: stay awake only while agents/apps are working (recommended). always: stay "
         "awake regardless (optionally for some minutes). off: normal Mac sleep.",
         schema({{"mode", prop("string", "off, auto (shown as When Busy: awake while agents work) or always",
                               {{"enum", {"off", "auto", "always"}}})},
                 {"minutes", prop("number", "For always: how long")}},
                {"mode"}),
         passing("mode")},
        {"quorvello_set_preset",
         "What happens to other apps while the lid is closed. max_battery: pause them until the lid opens (music, "
         "calls and services agents use keep running). balanced: slow them to efficiency cores. full_speed: leave "
         "them. Simulators, background audio and Low Power Mode are separate settings (quorvello_settings).",
         schema({{"preset", prop("string", "max_battery, balanced or full_speed",
                                 {{"enum", {"max_battery", "balanced", "full_speed"}}})}},
                {"preset"}),
         passing("preset")},
        {"quorvello_set_app_rule",
         "Choose what one app does while the lid is closed: leave (runs normally), slow (efficiency cores only, "
         "about 1/4 the power), pause (frozen until the lid opens), or default (remove the override and follow the "
         "preset). Apps Quorvello is keeping awake are never slowed or paused.",
         schema({{"app", prop("string", "App name or bundle id, e.g. 'Slack' or 'com.spotify.client'")},
                 {"rule", prop("string", "leave, slow, pause or default",
                               {{"enum", {"leave", "slow", "pause", "default"}}})}},
                {"app", "rule"}),
         passing("rule")},
        {"quorvello_watch_app",
         "Add an app or command-line tool to Quorvello's 'Keeps awake for' list, or remove it (remove: true). While "
         "it's busy the Mac stays awake with the lid closed. Use it for whatever the current task needs (e.g. add "
         "'Google Chrome' while a browser task runs, remove it after). The reply includes the full list; "
         "quorvello_status shows it too.",
         schema({{"app", prop("string", "App name ('Google Chrome'), bundle id ('com.google.Chrome'), .app path, or "
                                        "executable name ('ffmpeg')")},
                 {"remove", prop("boolean", "true to remove it from the list")}},
                {"app"}),
         passing("watch")},
        {"quorvello_add_agent",
         "Teach Quorvello a new command-line agent or tool by executable name, so it stays awake while that tool is "
         "working.",
         schema({{"name", prop("string", "Display name")},
                 {"executable", prop("string", "Process executable name, e.g. 'my-agent'")},
                 {"idle_watts", prop("number", "Below this power the tool counts as idle (default 0.05)")},
                 {"remove", prop("boolean", "Forget it")}},
                {"name", "executable"}),
         passing("agent")},
        {"quorvello_settings",
         "List every Quorvello setting with its current value, allowed values, what it does and any safety rule. "
         "Read this before changing settings.",
         noArguments(), settingsWithoutTopic},
        {"quorvello_set_setting",
         "Change one setting (see quorvello_settings for all keys and what they do). Safety settings can only be "
         "made stricter from here: battery_floor can only go up and heat_guard can only be turned on. Ask the person "
         "before turning lock_on_close on (it brings back the lock screen).",
         schema({{"key", prop("string", "Setting key", {{"enum", settingKeys()}})},
                 {"value", prop("string", "New value, e.g. '20', 'on', 'off', 'max_battery'")}},
                {"key", "value"}),
         setSetting},
        {"quorvello_power",
         "Whole-Mac power right now (measured from the battery controller, also on the charger) and a list of what "
         "is using it with the setting that would cut each: screen kept on while closed, booted simulators and Xcode "
         "previews, apps holding the speakers, busy apps, Low Power Mode. Includes savings measured by "
         "quorvello_power_test.",
         noArguments(), plain("power", CLI::Timeouts::powerReport)},
        {"quorvello_power_test",
         "With the lid closed: switch all of Quorvello's savings off, on, off, on and read the whole-Mac power over "
         "full 30 s updates of the battery controller, so you know what they're worth on this Mac (reported as "
         "unclear if the Mac's own load moved too much). About 4 minutes; agents keep running. detailed: true adds "
         "each saving on its own (about 12 minutes). Returns at once; call quorvello_power afterwards (power_test: "
         "done). screen: true includes turning the screen off, which locks the Mac: ask the person first.",
         schema({{"detailed",
                  prop("boolean", "Also measure each saving on its own (about 12 minutes). Default false.")},
                 {"screen", prop("boolean", "Also measure the screen (locks the Mac). Default false.")}},
                {}),
         passing("power_test")},
        {"quorvello_setup_prompt",
         "The recommended steps for setting Quorvello up with the person. Use when asked to set up or tune Quorvello.",
         noArguments(), setupPromptReply},
        {"quorvello_energy",
         "List the apps using the most power right now and what each will do while the lid is closed.",
         noArguments(), plain("energy")},
        {"quorvello_measure_savings",
         "Estimate how much power the current while-closed rules save: slows/pauses the same apps for a few seconds "
         "and compares the energy macOS attributes to them before and after. A rough, short-window estimate.",
         noArguments(), plain("measure", CLI::Timeouts::measure)},
        {"quorvello_get_config",
         "Read Quorvello's full settings and the path of its config.json, which can also be edited directly (it "
         "reloads instantly).",
         noArguments(), configWithoutTopic},
    };
}

} // namespace

// The local static is built on the first call, and the language makes that happen once even with
// several threads. Nothing changes the vector afterwards, so references and pointers into it stay
// valid.
const std::vector<Tool>& tools()
{
    static const std::vector<Tool> made = table();
    return made;
}

// A plain search in table order, with case mattering. An empty name, which callTool passes when
// the request gives none, matches no row and yields null.
const Tool* findTool(std::string_view name)
{
    const auto& all = tools();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Tool& tool) { return tool.name == name; });
    return found == all.end() ? nullptr : &*found;
}

// The braces turn into a JSON object because each element is a pair that starts with a string; one
// element of another shape would make the whole an array.
Json schema(Json properties, const std::vector<std::string>& required)
{
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", required}};
}

// With {{"enum", {"a", "b", "c"}}} as extra, the property gains "enum": ["a", "b", "c"]. A member
// of extra named "type" or "description" replaces the one set here, and extra has to be an object,
// as update throws for anything else.
Json prop(std::string_view type, std::string_view description, const Json& extra)
{
    Json property = {{"type", type}, {"description", description}};
    property.update(extra);
    return property;
}

} // namespace quorvello::MCPServer
