#include "engine/Engine.h"

#include "agents/AIConnect.h"
#include "agents/AutoApprove.h"
#include "core/Files.h"
#include "core/Text.h"
#include "host/Host.h"
#include "host/SystemLog.h"
#include "host/SystemPaths.h"
#include "platform/RemovalRecord.h"
#include "platform/Setup.h"
#include "platform/Watchdog.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvello {

namespace {

constexpr std::string_view moveText = "Move Quorvello to your Applications folder first, then open it from there.";
constexpr std::string_view watchdogWarning = "The safety watchdog isn't running, so a crash wouldn't be cleaned up "
                                             "automatically. Run Set Up again in Settings › General.";
constexpr std::string_view approveLine = "Approve everything is on: Claude Code and Codex run without asking (turn "
                                         "off in Settings › Agents)";

// The app runs from /Applications or the user's own Applications folder, and not from a translocated copy.
bool inApplicationsFolder()
{
    const auto bundle = Host::current().mainBundle->bundlePath();
    if (!bundle || bundle->find("AppTranslocation") != std::string::npos)
        return false;
    return bundle->starts_with(SystemPaths::applications.resolved() + "/")
        || bundle->starts_with(Files::home().string() + "/Applications/");
}

} // namespace

// The setup probe: the watchdog is installed and sudo switches sleep off without a password.
bool Engine::probeSetup()
{
    return Setup::watchdogReady() && Setup::sudoReady();
}

bool Engine::probeWake()
{
    return Setup::wakeReady();
}

Engine::Readiness Engine::probeReadiness()
{
    const bool watchdogReady = Setup::watchdogReady();
    const auto sudo = Setup::sudoReadiness(watchdogReady);
    return {.setup = watchdogReady && sudo.sleep, .wake = sudo.wake};
}

void Engine::refreshWatchdog()
{
    Setup::refreshWatchdogScript();
}

void Engine::runSetup()
{
    holdFailure = std::nullopt;
    if (!inApplicationsFolder()) {
        setupError = std::string(moveText);
        return;
    }
    // A setup ends a removal left unfinished: the next start neither finishes it nor puts back what it took back.
    if (!previewOnly)
        RemovalRecord::remove();
    try {
        Setup::installWatchdog();
        if (const auto sudo = Setup::sudoReadiness(true); !sudo.sleep || !sudo.wake)
            Setup::installSudoers();
        setupError = std::nullopt;
    } catch (const std::exception& error) {
        setupError = std::string(error.what());
    }
    const auto ready = probeReadiness();
    setupReady = ready.setup;
    wakeReady = ready.wake;
    evaluate();
}

void Engine::checkWatchdog()
{
    if (previewOnly || !setupReady.get())
        return;
    watchdogCheck_.start([weak = weak_from_this(), &loop = loop_] {
        const bool loaded = Setup::watchdogLoaded();
        loop.post([weak, loaded] {
            if (auto engine = weak.lock())
                engine->watchdogChecked(loaded);
        });
    });
}

void Engine::watchdogChecked(bool loaded)
{
    const auto clearWarning = [this] {
        if (warning.get() == watchdogWarning)
            warning = std::nullopt;
    };
    if (loaded) {
        clearWarning();
        return;
    }
    if (!watchdogRepairTried.get()) {
        watchdogRepairTried = true;
        try {
            Setup::installWatchdog();
        } catch (const std::exception&) {
            // The check below tells whether the repair worked.
        }
        if (Setup::watchdogLoaded()) {
            clearWarning();
            return;
        }
    }
    if (!warning->has_value())
        warning = std::string(watchdogWarning);
}

// Only what needs the rule is undone before the administrator prompt: the sleep switch and the lid-closed changes,
// with the mode and the holds that keep them, recorded first. "Approve everything", the agents' connections and the
// watchdog need no password, so they follow once the rule and the link are gone, and a prompt that is cancelled or
// fails leaves them as they were; the mode and the holds are put back then. The record says, before the prompt is
// asked, that the removal got that far, and goes only once the removal is finished: the next start after the app's
// end finishes a removal whose prompt was accepted and puts back what one cut short before that took back.
void Engine::uninstallHelper()
{
    auto takenBack = RemovalRecord::of(config.get(), holds.get());
    saveRemovalRecord(takenBack);
    Config next = config.get();
    next.mode = Mode::off;
    apply(std::move(next), true);
    releaseHold(std::nullopt);
    if (!previewOnly)
        giveBackChanges();

    auto left = Watchdog::systemChanges();
    if (!left.empty()) {
        // The helper stays, and the mode and the holds stay taken back.
        if (!previewOnly)
            RemovalRecord::remove();
        if (AutoApprove::isOn())
            left.emplace_back(approveLine);
        throw SetupError("Not removed yet: " + Text::joined(left, ", ")
                         + ". Quorvello keeps its helper so it can keep trying; try again in a minute.");
    }
    try {
        takenBack.promptAsked = true;
        saveRemovalRecord(takenBack);
        Setup::removeRuleAndLink();
    } catch (const std::exception&) {
        putBack(takenBack);
        evaluate();
        throw;
    }
    finishRemoval();
}

void Engine::saveRemovalRecord(const RemovalRecord& takenBack) const
{
    if (!previewOnly && !takenBack.save())
        throw std::system_error(errno, std::generic_category(), "Couldn't write " + RemovalRecord::file().string());
}

// What follows the rule's and the link's removal. "Approve everything" is put back before the watchdog goes, which
// puts the agents' settings back when the app cannot; a failure keeps the watchdog and the record.
void Engine::finishRemoval()
{
    setupReady = probeSetup();
    AutoApprove::turnOff();
    refreshApprove();
    AIConnect::disconnectAll();
    Setup::removeWatchdog();
    if (!previewOnly)
        RemovalRecord::remove();
}

// A removal that the app's end cut short: finished when its prompt was accepted (nothing of the rule and the link is
// left), else what it took back is put back, as a cancel does. A record that does not read is left as it is.
void Engine::resumeRemoval()
{
    const auto stored = RemovalRecord::load();
    if (stored.unreadable) {
        SystemLog::write("Quorvello: couldn't read " + RemovalRecord::file().string()
                         + ", so a removal cut short is neither finished nor put back");
        return;
    }
    if (!stored.record)
        return;
    if (!stored.record->promptAsked || Setup::ruleOrLinkLeft()) {
        putBack(*stored.record);
        return;
    }
    try {
        finishRemoval();
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quorvello: couldn't finish its removal: ") + error.what());
    }
}

// The mode and the holds a removal took back, saved again before their record goes. Only the mode changes among the
// settings, which brings nothing about but a decision: the caller's.
void Engine::putBack(const RemovalRecord& takenBack)
{
    config = takenBack.modeIn(config.get());
    holds.modify([&](std::vector<Hold>& list) {
        for (const Hold& hold : takenBack.holds)
            if (isLive(hold) && std::ranges::none_of(list, [&](const Hold& each) { return each.id == hold.id; }))
                list.push_back(hold);
    });
    if (previewOnly)
        return;
    takeIn(settingsStore.save(config.get(), false));
    saveRuntime();
    writeRuntime();
    RemovalRecord::remove();
}

bool Engine::launchAtLogin() const
{
    return Host::current().loginItem->enabled();
}

void Engine::setLaunchAtLogin(bool on)
{
    Host::current().loginItem->setEnabled(on);
}

} // namespace quorvello
