// The commands that name apps and agent kinds: an app's own rule while the lid is closed, the watch list, and
// whether an agent kind keeps the Mac awake.
#include "commands/CommandCenter.h"

#include "core/PropertyList.h"
#include "core/Text.h"
#include "core/Utf8.h"
#include "engine/Engine.h"

#include <algorithm>

namespace quorvello {

namespace {

// A name kept on the watch list for a tool that no app matched: shorter than this, without a slash.
constexpr std::size_t longestBareName = 64;

Json watchList(const Config& config)
{
    Json names = Json::array();
    for (const WatchedApp& app : config.watchedApps)
        names.push_back(app.name);
    return names;
}

// Whether the text names the watched entry: its name (letter case aside), its id exactly, or the name of its
// bundle folder ("Slack" names ".../Slack.app", letter case aside).
bool names(const WatchedApp& entry, const std::string& text)
{
    const std::string lower = Utf8::lowercased(text);
    return Utf8::lowercased(entry.name) == lower || entry.id == text ||
           Utf8::lowercased(Text::lastPathComponent(entry.id)) == lower + ".app";
}

} // namespace

// Per-app rules are kept by bundle identifier.
void CommandCenter::rule(Call& call)
{
    const auto text = call.args.str("app");
    const auto app = text ? resolveApp(*text) : std::nullopt;
    if (!app) {
        fail(call, "Couldn't find an app called " + text.value_or("?"));
        return;
    }
    if (!app->bundleID) {
        // Without the XML parser no bundle's identifier can be read: the app may well have one.
        const auto unreadable = PropertyList::unavailable();
        fail(call, unreadable ? "Can't read the bundle id of " + app->name + ": " + *unreadable
                              : app->name + " has no bundle id");
        return;
    }
    const std::string word = Utf8::lowercased(call.args.str("rule").value_or(""));
    if (word == "default" || word == "reset") {
        Config next = engine_->config.get();
        next.appRules.erase(*app->bundleID);
        engine_->apply(std::move(next), true);
        const AppRule fromPreset = engine_->rule(app->bundleID, engine_->config->preset, app->name);
        ok(call, {{"app", app->name}, {"rule", std::string(storedWord(fromPreset)) + " (preset default)"}});
        return;
    }
    const auto rule = fromStoredWord<AppRule>(word);
    if (!rule) {
        fail(call, "rule must be leave, slow, pause or default");
        return;
    }
    engine_->setRule(*rule, *app->bundleID);
    ok(call, {{"app", app->name}, {"rule", word}});
}

void CommandCenter::watch(Call& call)
{
    const std::string text(Utf8::withoutBlanksAtEnds(call.args.str("app").value_or("")));
    if (text.empty()) {
        fail(call, "needs app");
        return;
    }
    const bool remove = call.args.boolean("remove") == true;
    const auto reply = [&](const char* what, const std::string& name) {
        ok(call, {{what, name}, {"watch_list", watchList(engine_->config.get())}});
    };
    if (remove) {
        const auto& watched = engine_->config->watchedApps;
        if (const auto entry = std::ranges::find_if(watched, [&](const WatchedApp& each) { return names(each, text); });
            entry != watched.end()) {
            const WatchedApp removed = *entry;
            engine_->removeWatched(removed);
            reply("removed", removed.name);
            return;
        }
    }

    WatchedApp app{text, text};
    if (const auto resolved = resolveApp(text)) {
        app = {resolved->path, resolved->name};
    } else if (text.find('/') != std::string::npos || Utf8::characters(text).size() > longestBareName) {
        fail(call, "Couldn't find " + text);
        return;
    }
    if (!remove) {
        engine_->addWatched(app);
        reply("added", app.name);
        return;
    }
    if (std::ranges::find(engine_->config->watchedApps, app) == engine_->config->watchedApps.end()) {
        fail(call, app.name + " isn't on the list");
        return;
    }
    engine_->removeWatched(app);
    reply("removed", app.name);
}

// An agent kind that runs, or one shown only that may not run now.
void CommandCenter::track(Call& call)
{
    const auto kind = call.args.str("agent");
    if (!kind) {
        fail(call, "no agent ? is running");
        return;
    }
    const auto& shownOnly = engine_->config->trackOnly;
    const bool runs = std::ranges::any_of(engine_->sessions.get(),
                                          [&](const AgentSession& session) { return session.kind.id == *kind; });
    if (!runs && std::ranges::find(shownOnly, *kind) == shownOnly.end()) {
        fail(call, "no agent " + *kind + " is running");
        return;
    }
    if (const auto keeps = call.args.boolean("keeps"))
        engine_->setKeepsAwake(*kind, *keeps);
    else
        engine_->toggleTrackOnly(*kind);
    ok(call);
}

} // namespace quorvello
