/*
 * Answers the app's service calls by passing them to the engine, to static platform helpers or to
 * the current host. State is mostly read from the engine's values with get(), so nothing is cached
 * here. A few methods do more: subscribe joins two sources of changes, takePendingNotes empties
 * the list it reads, the install and uninstall calls turn exceptions into texts, and the agent
 * calls return work to be run later. The phone remote has to be set before a subscription is made
 * if that subscription is to cover it.
 */
#include "menubar/EngineServices.h"

#include "engine/Engine.h"
#include "host/Host.h"
#include "platform/Displays.h"
#include "platform/LockSetting.h"
#include "platform/PowerSensor.h"
#include "platform/Registry.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "platform/UserDefaults.h"

namespace quorvello {

// The engine must not be null: the methods below use it without a test.
EngineServices::EngineServices(std::shared_ptr<Engine> engine) : engine_(std::move(engine))
{
}

// Joins the engine's changes and the phone remote's under one subscription, so the caller has a
// single thing to keep and to end. A phone remote set after this call is not added to
// subscriptions already handed out.
Subscription EngineServices::subscribe(std::function<void()> onChange)
{
    // The callback is copied here, not moved, because the phone remote may need it below.
    Subscription subscription = engine_->subscribe(onChange);
    if (phoneRemote_)
        subscription.alsoEnds(phoneRemote_->subscribe(std::move(onChange)));
    return subscription;
}

// Gives a reference, not a copy. To change a setting, copy the config, edit the copy and hand it
// to apply, which takes its own.
const Config& EngineServices::config() const
{
    return engine_->config.get();
}

void EngineServices::apply(Config config, bool save)
{
    engine_->apply(std::move(config), save);
}

std::optional<std::string> EngineServices::unsavedSettings() const
{
    return engine_->settingsStore.unsaved.get();
}

bool EngineServices::holding() const
{
    return engine_->holding.get();
}

bool EngineServices::setupReady() const
{
    return engine_->setupReady.get();
}

std::optional<std::string> EngineServices::setupError() const
{
    return engine_->setupError.get();
}

void EngineServices::runSetup()
{
    engine_->runSetup();
}

std::string EngineServices::statusLine() const
{
    return engine_->statusLine();
}

std::string EngineServices::menuBarTitle() const
{
    return engine_->menuBarTitle();
}

void EngineServices::setPanelOpen(bool open)
{
    engine_->setPanelOpen(open);
}

void EngineServices::stayAwake(std::optional<int> minutes)
{
    engine_->stayAwake(minutes);
}

std::optional<Time> EngineServices::onUntil() const
{
    return engine_->onUntil();
}

void EngineServices::sleepNow()
{
    engine_->sleepNow();
}

void EngineServices::evaluate()
{
    engine_->evaluate();
}

LidOutcome EngineServices::lidOutcome() const
{
    return engine_->lidOutcome();
}

std::string EngineServices::modeLine() const
{
    return engine_->modeLine();
}

std::optional<double> EngineServices::alwaysLeft() const
{
    return engine_->alwaysLeft();
}

// Asked of the registry at each call; the engine has no part in it.
bool EngineServices::hasLid() const
{
    return Registry::hasLid();
}

std::optional<double> EngineServices::systemWatts() const
{
    return engine_->systemWatts.get();
}

double EngineServices::closedEstimate() const
{
    return engine_->closedEstimate();
}

std::optional<double> EngineServices::closedHoursLeft() const
{
    return engine_->closedHoursLeft();
}

std::optional<double> EngineServices::openWatts() const
{
    return engine_->openWatts();
}

std::optional<WeekSummary> EngineServices::weekSummary() const
{
    return engine_->weekSummary();
}

bool EngineServices::wakeReady() const
{
    return engine_->wakeReady.get();
}

bool EngineServices::sleepOffOutside() const
{
    return engine_->sleepOffOutside();
}

// Goes straight to the sleep switch without telling the engine; the caller gets the switch's own
// result.
bool EngineServices::forceSleepOn()
{
    return SleepSwitch::forceOn();
}

std::vector<std::string> EngineServices::unrestored() const
{
    return engine_->unrestored();
}

void EngineServices::restoreApps()
{
    engine_->restoreApps();
}

bool EngineServices::blockedByFloor() const
{
    return engine_->blockedByFloor();
}

bool EngineServices::floorOverride() const
{
    return engine_->floorOverride.get();
}

// Runs the engine's method for it, while setFloorOverride below only assigns the engine's value.
// The two are not interchangeable.
void EngineServices::overrideFloor(bool on)
{
    engine_->overrideFloor(on);
}

void EngineServices::setFloorOverride(bool on)
{
    engine_->floorOverride = on;
}

std::optional<std::string> EngineServices::warning() const
{
    return engine_->warning.get();
}

// Nothing as the argument clears the warning.
void EngineServices::setWarning(std::optional<std::string> warning)
{
    engine_->warning = std::move(warning);
}

bool EngineServices::onHotspot() const
{
    return engine_->onHotspot.get();
}

std::optional<Receipt> EngineServices::recentReceipt() const
{
    return engine_->recentReceipt();
}

std::string EngineServices::receiptLine(const Receipt& receipt) const
{
    return engine_->receiptLine(receipt);
}

std::optional<std::int64_t> EngineServices::gracePeriod() const
{
    return LockSetting::gracePeriod();
}

std::map<std::string, double> EngineServices::powerEffects() const
{
    return engine_->powerEffects.get();
}

std::optional<double> EngineServices::learnedOpenDraw() const
{
    return engine_->openDraw.get();
}

std::optional<double> EngineServices::learnedClosedDraw() const
{
    return engine_->closedDraw.get();
}

bool EngineServices::powerMeasured() const
{
    return PowerSensor::accumulates();
}

// Both arguments are handed on as given, also when both or neither has a value; choosing between
// them is left to the engine.
void EngineServices::setWake(std::optional<Time> at, std::optional<int> forMinutes)
{
    engine_->setWake(at, forMinutes);
}

void EngineServices::setCheckIn(int minutes)
{
    engine_->setCheckIn(minutes);
}

bool EngineServices::launchAtLogin() const
{
    return engine_->launchAtLogin();
}

bool EngineServices::cliInstalled() const
{
    return Setup::cliInstalled();
}

// A second call replaces the first source for phoneRemote() and for new subscriptions; those made
// earlier stay with the source they were made on.
void EngineServices::setPhoneRemote(PhoneRemoteSource source)
{
    phoneRemote_ = std::move(source);
}

// Nothing can mean two things: no source has been set, or the source has no pairing to give. The
// caller cannot tell them apart.
std::optional<PhonePairing> EngineServices::phoneRemote() const
{
    if (!phoneRemote_)
        return std::nullopt;
    return phoneRemote_->pairing();
}

Json EngineServices::panelJSON() const
{
    return engine_->panelJSON();
}

void EngineServices::setOnCheckIn(std::function<void()> checkIn)
{
    engine_->onCheckIn = std::move(checkIn);
}

void EngineServices::setRemoteStatus(std::optional<std::string> status)
{
    engine_->remoteStatus = std::move(status);
}

// The host is looked up at each call and never stored, so a call goes to whichever host is current
// then.
bool EngineServices::openURL(const std::string& url)
{
    return Host::current().workspace->openURL(url);
}

bool EngineServices::reveal(const std::string& path)
{
    return Host::current().workspace->reveal(path);
}

std::optional<std::string> EngineServices::appVersion() const
{
    return Host::current().mainBundle->shortVersion();
}

void EngineServices::setLaunchAtLogin(bool on)
{
    engine_->setLaunchAtLogin(on);
}

// Nothing means success, and a text is the reason for the failure. The link command is built
// inside the try as well, so an exception from building it is reported in the same way as one from
// running it.
std::optional<std::string> EngineServices::installCli(const std::string& prompt)
{
    try {
        Setup::runAsAdmin(Setup::cliLinkCommand(), prompt);
        return std::nullopt;
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Reports as installCli does: nothing on success, else the exception's text.
std::optional<std::string> EngineServices::uninstallHelper()
{
    try {
        engine_->uninstallHelper();
        return std::nullopt;
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Comes from Config alone, so it does not depend on the engine's state.
std::string EngineServices::settingsFile() const
{
    return Config::file().string();
}

// The list is not copied: the reference leads into the engine's stats, so copy what must outlast a
// change to them.
const std::vector<SavingsStats::Session>& EngineServices::lidClosedSessions() const
{
    return engine_->stats.get().sessions;
}

// This and the three setters below each fill one slot of the engine, so a new callback takes the
// place of the one before.
void EngineServices::setOnAnnounce(Announce announce)
{
    engine_->onAnnounce = std::move(announce);
}

void EngineServices::setOnFinished(Finished finished)
{
    engine_->onFinished = std::move(finished);
}

void EngineServices::setOnNeedsYou(NeedsYou needsYou)
{
    engine_->onNeedsYou = std::move(needsYou);
}

void EngineServices::setOnNote(Noted noted)
{
    engine_->onNote = std::move(noted);
}

// Hands over the waiting notes and forgets them. With two pairs waiting, ("A", "x") and ("B",
// "y"), the first call returns both in that order, and a second call returns an empty list if none
// came in between.
std::vector<NotificationContent> EngineServices::takePendingNotes()
{
    std::vector<NotificationContent> notes;
    for (const auto& [title, body] : engine_->pendingNotes.get())
        notes.push_back({title, body});
    // Cleared only after the loop, which reads the engine's own list; clearing it earlier would
    // lose the notes.
    engine_->pendingNotes = {};
    return notes;
}

bool EngineServices::lidClosed() const
{
    return engine_->lidClosed.get();
}

std::optional<BatteryReading> EngineServices::battery() const
{
    return engine_->battery.get();
}

const std::vector<Hold>& EngineServices::holds() const
{
    return engine_->holds.get();
}

void EngineServices::releaseHold(const std::string& id)
{
    engine_->releaseHold(id);
}

const std::vector<AgentSession>& EngineServices::sessions() const
{
    return engine_->sessions.get();
}

std::optional<double> EngineServices::sleepsIn(const AgentSession& session) const
{
    return engine_->sleepsIn(session);
}

void EngineServices::toggleTrackOnly(const std::string& kind)
{
    engine_->toggleTrackOnly(kind);
}

std::vector<WatchedApp> EngineServices::addableApps() const
{
    return engine_->addableApps();
}

void EngineServices::addWatched(const WatchedApp& app)
{
    engine_->addWatched(app);
}

std::vector<AppUsage> EngineServices::userApps() const
{
    return engine_->userApps();
}

bool EngineServices::isProtected(const AppUsage& app) const
{
    return engine_->isProtected(app);
}

AppRule EngineServices::rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name) const
{
    return engine_->rule(bundleID, preset, name);
}

// Needs an identifier, whereas rule() above also accepts none; callers test for one first.
void EngineServices::setRule(AppRule rule, const std::string& bundleID)
{
    engine_->setRule(rule, bundleID);
}

ClosedPlan EngineServices::closedPlan() const
{
    return engine_->closedPlan();
}

// Answers with what the engine calls its current test.
std::optional<SavingsTest> EngineServices::lastTest() const
{
    return engine_->currentTest();
}

bool EngineServices::measuring() const
{
    return engine_->measuring.get();
}

void EngineServices::measureSavings()
{
    engine_->measureSavings();
}

std::optional<std::string> EngineServices::applicationFor(std::string_view bundleIdentifier) const
{
    return Host::current().workspace->applicationFor(bundleIdentifier);
}

std::optional<std::string> EngineServices::iconFile(const std::string& path) const
{
    return Host::current().workspace->iconFile(path);
}

std::optional<Json> EngineServices::userDefault(std::string_view key) const
{
    return UserDefaults::value(key);
}

bool EngineServices::setUserDefault(std::string_view key, Json value)
{
    return UserDefaults::set(key, std::move(value));
}

std::vector<std::optional<DisplayNotch>> EngineServices::displayNotches() const
{
    return Displays::notches();
}

// The registration goes to the caller and nothing of it is kept here.
std::unique_ptr<Registration> EngineServices::watchDisplays(Loop& loop, std::function<void()> onChange)
{
    return Displays::watch(loop, std::move(onChange));
}

bool EngineServices::hasLidSensor() const
{
    return lidSensor_.hasDevice();
}

// Read from the sensor this object holds, not from the engine; nothing when there is no angle to
// give.
std::optional<double> EngineServices::lidAngle()
{
    return lidSensor_.angle();
}

AutoApprove::Status EngineServices::approveStatus() const
{
    return engine_->approve.get();
}

std::string EngineServices::turnApproveOn(AutoApprove::Ends ends)
{
    return engine_->turnApproveOn(ends);
}

std::string EngineServices::turnApproveOff()
{
    return engine_->turnApproveOff();
}

// The commands are fetched now and stored in the function, while the check itself runs only when
// the function is called. It captures neither this object nor the engine, so it may outlive both.
std::function<AgentConnect::Links()> EngineServices::agentCheck()
{
    return [commands = AgentConnect::current()] { return AgentConnect::check(commands); };
}

std::function<std::string()> EngineServices::agentConnect(AgentConnect::Agent agent)
{
    // The agent and the commands are captured by value, so the caller's own variables may be gone
    // by the time this runs.
    return [agent, commands = AgentConnect::current()] { return AgentConnect::connect(agent, commands); };
}

} // namespace quorvello
