#include "commands/CommandCenter.h"

#include "engine/Engine.h"

namespace quorvello {

// Compared in this order; the first equal word runs. A command without work runs nothing yet and says so.
const CommandCenter::Entry CommandCenter::commands[28] = {
    {"status", &CommandCenter::status},
    {"energy", &CommandCenter::energy},
    {"mode", &CommandCenter::mode},
    {"panel", &CommandCenter::panel},
    {"track", &CommandCenter::track},
    {"sleep_now", &CommandCenter::sleepNow},
    {"release_own", &CommandCenter::releaseOwn},
    {"release_pid", &CommandCenter::releasePid},
    {"quit", &CommandCenter::quit},
    {"hold", &CommandCenter::hold},
    {"release", &CommandCenter::release},
    {"wake", &CommandCenter::wake},
    {"wake_at", &CommandCenter::wakeAt},
    {"preset", &CommandCenter::preset},
    {"rule", &CommandCenter::rule},
    {"watch", &CommandCenter::watch},
    {"agent", &CommandCenter::agent},
    {"set", &CommandCenter::set},
    {"power", &CommandCenter::power},
    {"power_test", &CommandCenter::powerTest},
    {"schema", &CommandCenter::schema},
    {"config", &CommandCenter::config},
    {"open", &CommandCenter::open},
    {"settings", &CommandCenter::settings},
    {"snapshot", &CommandCenter::snapshot},
    {"override_floor", &CommandCenter::overrideFloor},
    {"measure", &CommandCenter::measure},
    {"island", &CommandCenter::island},
};

std::shared_ptr<CommandCenter> CommandCenter::create(std::shared_ptr<Engine> engine, AppControls& app, Loop& loop)
{
    return std::make_shared<CommandCenter>(Token{}, std::move(engine), app, loop);
}

CommandCenter::CommandCenter(Token, std::shared_ptr<Engine> engine, AppControls& app, Loop& loop)
    : engine_(std::move(engine)), app_(app), loop_(loop)
{
}

void CommandCenter::handle(const std::string& cmd, Json args, Reply reply)
{
    // A hand edit of the settings that the app has not seen yet came first: what the request asks for is measured
    // against it.
    engine_->takeInSettingsEdit();
    Call call{CommandArgs(std::move(args)), std::move(reply)};
    for (const Entry& entry : commands) {
        if (entry.word != cmd)
            continue;
        (this->*entry.run)(call);
        return;
    }
    fail(call, "Unknown command " + cmd);
}

void CommandCenter::ok(Call& call, Json dict) const
{
    dict["ok"] = true;
    dict["status"] = engine_->statusLine();
    call.reply(withSaveWarning(std::move(dict)));
}

void CommandCenter::fail(Call& call, const std::string& text)
{
    call.reply({{"ok", false}, {"error", text}});
}

Json CommandCenter::withSaveWarning(Json reply) const
{
    if (const auto& unsaved = engine_->settingsStore.unsaved.get())
        reply["save_warning"] = *unsaved;
    return reply;
}

// The reply is given before quitting is asked for, on a later turn, so that it is complete before the app quits.
void CommandCenter::quit(Call& call)
{
    call.reply({{"ok", true}});
    loop_.post([weak = weak_from_this()] {
        if (auto center = weak.lock())
            center->app_.terminate();
    });
}

void CommandCenter::open(Call& call)
{
    app_.showPopover();
    ok(call);
}

void CommandCenter::settings(Call& call)
{
    app_.showSettings();
    ok(call);
}

// From outside, going below the battery floor can only be forbidden again, never allowed.
void CommandCenter::overrideFloor(Call& call)
{
    if (call.args.boolean("on") != false) {
        fail(call, "Going below the battery limit can only be allowed in Quorvello itself");
        return;
    }
    engine_->overrideFloor(false);
    ok(call, {{"below_floor_allowed", engine_->floorOverride.get()}});
}

} // namespace quorvello
