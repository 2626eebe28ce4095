#pragma once

#include "commands/AppControls.h"
#include "commands/CommandArgs.h"
#include "commands/RequestReceiver.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Loop.h"
#include "platform/ConfigEnums.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

class Engine;
struct Hold;

// The one place inside the app where outside requests become actions. The command-line tool and the MCP server
// reach it through the request road, the paired phone through its command runner, a second app instance with
// "open"; all of them through one table of commands. Every command answers with one reply object: a failure is
// exactly {"ok": false, "error": <text>}; a success is "ok": true with the command's own keys, most of them also
// with "status", the engine's one-line status. It never prints or writes anything itself: the caller's reply
// decides where the reply goes (a reply file, a sealed message to the phone).
//
// It lives on the loop's thread, owned by a shared_ptr; what it does later (the replies that follow a fresh
// energy measurement, quitting) holds it weakly and does nothing once it is gone.
class CommandCenter final : public std::enable_shared_from_this<CommandCenter> {
    struct Token {
        explicit Token() = default;
    };

public:
    using Reply = RequestReceiver::Reply;

    // Made once by the active start-up, right after the status item; the requests of the request road, the
    // phone's commands and the hand-over of a second copy reach it through handle().
    static std::shared_ptr<CommandCenter> create(std::shared_ptr<Engine> engine, AppControls& app, Loop& loop);
    CommandCenter(Token, std::shared_ptr<Engine> engine, AppControls& app, Loop& loop);
    CommandCenter(const CommandCenter&) = delete;
    CommandCenter& operator=(const CommandCenter&) = delete;

    // Runs one command on the loop's thread and calls `reply` exactly once: before it returns, or later on the loop
    // for `status`, `energy` and `power` (about a second later, after a fresh energy measurement), `measure` (once
    // the measurement is done) and `snapshot` (1.6 s later); never when the command center is gone by then. The
    // command word is matched exactly, letter case and blanks included; any other word fails with "Unknown command
    // <word>". `args` is an object of the command's arguments; anything else counts as none.
    void handle(const std::string& cmd, Json args, Reply reply);

    // The words of the command vocabulary. Both lowercase the text and turn every blank into "_" (nothing is
    // trimmed) before they look it up; any other word gives nothing.
    // off | auto, when_busy, busy | on, always, always_on
    static std::optional<Mode> parseMode(std::string_view text);
    // longest, battery, longest_battery, max_battery, max | balanced | speed, full, full_speed
    static std::optional<Preset> parsePreset(std::string_view text);

    // The moment a wake-time text names, looked at `now`: Unix seconds (fraction kept) more than a minute and less
    // than a week ahead, or a time of day "H:MM" (hour 0 to 23, minute 0 to 59; between the colons, pieces that are
    // no whole number are passed over) in the local time zone, today's when it is more than a minute ahead, else a
    // calendar day later. Blanks and tabs around the text do not count. Nothing for any other text.
    static std::optional<Time> parseWakeTime(std::string_view text, Time now);

    // The one installed or running application that a text names loosely: its display name, its bundle identifier
    // when it has one, and its bundle's path.
    struct ResolvedApp {
        std::string name;
        std::optional<std::string> bundleID;
        std::string path;
        bool operator==(const ResolvedApp&) const = default;
    };
    // Tries, without the blanks and tabs around the text and in this order: the path of a bundle; a bundle
    // identifier (kept as typed); the exact name of a running app, letter case aside (when that app runs from no
    // bundle, the running apps are asked no further); a bundle of that name in an application folder (named as
    // typed); part of the name of exactly one regular running app. Nothing when none names one app, and for an
    // empty text or one holding a control character.
    static std::optional<ResolvedApp> resolveApp(std::string_view text);

private:
    // One command being served: its arguments and where its reply goes.
    struct Call {
        CommandArgs args;
        Reply reply;
    };
    using Command = void (CommandCenter::*)(Call&);
    struct Entry {
        std::string_view word;
        Command run;
    };
    static const Entry commands[28];

    // The success reply: the command's own keys, then "ok": true, the engine's "status" over any of the same name,
    // and the save warning while the settings in force are not on disk.
    void ok(Call& call, Json dict = Json::object()) const;
    static void fail(Call& call, const std::string& text);
    // The reply with "save_warning", the warning that the settings in force could not be saved, while it holds.
    Json withSaveWarning(Json reply) const;
    // The success reply of a command that asks for sleep to be switched off, with "warning" saying why it is not
    // when switching it off failed.
    void okAsked(Call& call, Json dict = Json::object()) const;

    // The table's one-line commands.
    void quit(Call& call);
    void open(Call& call);
    void settings(Call& call);
    void overrideFloor(Call& call);
    // Mode, holds and wakes.
    void mode(Call& call);
    void sleepNow(Call& call);
    void hold(Call& call);
    void release(Call& call);
    void releaseOwn(Call& call);
    void releasePid(Call& call);
    void wake(Call& call);
    void wakeAt(Call& call);
    // Settings.
    void preset(Call& call);
    void agent(Call& call);
    void set(Call& call);
    void schema(Call& call);
    void config(Call& call);
    // Apps' rules, the watch list and what keeps the Mac awake.
    void rule(Call& call);
    void watch(Call& call);
    void track(Call& call);
    // The status reply, the apps' energy, the power report and the phone's snapshot.
    void status(Call& call);
    void energy(Call& call);
    void power(Call& call);
    void panel(Call& call);

    // A picture of the popover, and an announcement in the notch island.
    void snapshot(Call& call);
    void takeSnapshot(Call& call, const std::string& name, bool settingsPage);
    void island(Call& call);

    // The two power measurements: the lid-closed power test, whose results the power report gives later, and the
    // lid-open measurement of what the rules for other apps save.
    void powerTest(Call& call);
    void measure(Call& call);
    // Replies with the measurement's result once it is done, looking again every half second while the center
    // lives.
    void awaitMeasurement(Call call);

    // Replies from the loop, after a fresh energy measurement, with what `build` makes of the center then.
    void afterEnergySample(Call& call, Json (CommandCenter::*build)() const);
    Json statusDict() const;
    Json energyReply() const;
    Json powerReply() const;
    // The first `limit` of the person's own apps in the last energy sample, highest draw first.
    Json energyList(std::size_t limit) const;
    // "id", "reason", and "until" and "pid" when the hold has them.
    static Json holdDict(const Hold& hold);

    std::shared_ptr<Engine> engine_;
    AppControls& app_;
    Loop& loop_;
};

} // namespace quorvello
