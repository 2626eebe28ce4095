#include "app/AppDelegate.h"

#include "app/DockPresence.h"
#include "app/LaunchDecision.h"
#include "app/ModeCycle.h"
#include "app/QuorvelloShared.h"
#include "commands/QuorvelloShortcuts.h"
#include "commands/Wire.h"
#include "core/KeyNames.h"
#include "core/Uuid.h"
#include "host/Host.h"
#include "host/RunningApps.h"
#include "hostlinux/SessionBusNotifications.h"
#include "menubar/ShownMenu.h"
#include "platform/AppLock.h"
#include "settings/FirstRunView.h"
#include "settings/SettingsPage.h"

#include <chrono>
#include <iostream>

namespace quorvello {

using namespace std::chrono_literals;

namespace {

constexpr Duration lockRetryInterval = 3s;
constexpr Duration firstRunDelay = 600ms;
constexpr Duration modeAnnouncementTime = 2s;

// Without a session bus nothing reaches the app from outside and nothing leaves it.
class NoBus final : public DistributedNotifications {
public:
    bool post(std::string_view, const Json&) override { return false; }
    std::unique_ptr<Registration> observe(std::string_view, Loop&, Observer) override { return nullptr; }
};

std::unique_ptr<DistributedNotifications> connectBus()
{
    if (auto bus = SessionBusNotifications::connect())
        return bus;
    std::cerr << "Quorvello: no session bus; the command-line tool and other copies can't reach this app\n";
    return std::make_unique<NoBus>();
}

} // namespace

AppDelegate::AppDelegate(Clock& clock, Loop& loop, std::size_t argumentCount)
    : clock_(clock), loop_(loop), argumentCount_(argumentCount), bus_(connectBus()), hotkey_(loop)
{
}

AppDelegate::~AppDelegate()
{
    QuorvelloShared::remote.reset();
}

bool AppDelegate::applicationDidFinishLaunching()
{
    const Launch::Facts facts = Launch::gather(Wire::bundleIdentifier, argumentCount_);
    if (Launch::triesLock(facts))
        lock_ = AppLock::take();
    const Launch::Outcome outcome = Launch::decide(facts, static_cast<bool>(lock_));
    if (outcome == Launch::Outcome::handOver) {
        handOver();
        return false;
    }
    // The active copy listens before it shows as running, so that a client that finds it running is heard.
    if (outcome == Launch::Outcome::active)
        listen();
    // Recorded only now, as the app: a copy deciding at the same time cannot have seen this one as a running copy,
    // so two copies started at once never both hand over; the command-line roles never record themselves.
    RunningApps::registerSelf(Wire::bundleIdentifier, facts.bundlePath);
    serveDock();
    if (outcome == Launch::Outcome::active) {
        startActive();
        return true;
    }
    lock_.reset();
    engine_ = Engine::create(clock_, loop_, *bus_, true);
    if (outcome == Launch::Outcome::waitForLock)
        waitForLock();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    if (engine_)
        engine_->shutdown();
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (ui_)
        ui_->showPopover();
}

std::unique_ptr<QMenu> AppDelegate::applicationDockMenu()
{
    return ui_ ? ui_->quickMenu() : nullptr;
}

void AppDelegate::serveDock()
{
    Dock::Answers answers;
    answers.reopen = [this] { applicationShouldHandleReopen(); };
    answers.menu = [this]() -> std::optional<std::vector<MenuItem>> {
        const auto menu = applicationDockMenu();
        return menu ? std::optional(ShownMenu::items(*menu)) : std::nullopt;
    };
    // The item runs at the loop's next turn, once the Dock has its answer: it may quit the app.
    answers.choose = [this](const std::string& title) -> std::optional<std::string> {
        std::shared_ptr<QMenu> menu = applicationDockMenu();
        if (!menu)
            return "the app has no Dock menu";
        QAction* item = ShownMenu::find(*menu, title);
        if (!item)
            return "no item \"" + title + "\" in the menu";
        if (!item->isEnabled())
            return "the item \"" + title + "\" is greyed out";
        loop_.post([menu, item] { item->trigger(); });
        return std::nullopt;
    };
    dock_ = Host::current().dock->serve(loop_, std::move(answers));
}

void AppDelegate::handOver()
{
    const Json request = {{"id", Uuid::random()}, {"cmd", "open"}, {"args", {{"where", "panel"}}}};
    bus_->post(Wire::requestName, {{"json", Wire::json(request)}});
}

// The lock alone decides now: the running copies are not looked at again.
void AppDelegate::waitForLock()
{
    lockRetry_ = loop_.every(lockRetryInterval, [this] {
        UniqueFd lock = AppLock::take();
        if (!lock)
            return;
        lock_ = std::move(lock);
        lockRetry_.reset();
        startActive();
    });
}

// Listening comes first: the requests of clients that wait while the engine starts (a relaunch after a crash) stay
// on the bus, and the loop hands them over only once the start-up is over, to the command center made by then.
void AppDelegate::listen()
{
    if (requests_)
        return;
    requests_ = std::make_unique<RequestReceiver>(*bus_, loop_, [this](const std::string& cmd, Json args,
                                                                        RequestReceiver::Reply reply) {
        commands_->handle(cmd, std::move(args), std::move(reply));
    });
}

void AppDelegate::startActive()
{
    listen();
    engine_ = Engine::create(clock_, loop_, *bus_, false);
    services_ = std::make_unique<EngineServices>(engine_);
    // The phone remote comes after the controller: a settings page takes it as it opens.
    ui_ = StatusController::create(
        *services_, clock_, loop_,
        {.firstRun = FirstRunView::make, .settings = SettingsPage::maker([this] { return remote_; })});
    QuorvelloShared::ui = ui_;
    commands_ = CommandCenter::create(engine_, *ui_, loop_);
    notifier_ = Notifier::create(*services_, loop_);
    QuorvelloShared::engine = engine_;
    remote_ = RemoteControl::create(
        *services_, clock_, loop_,
        [commands = commands_](const std::string& cmd, const Json& args, RemoteControl::Reply reply) {
            commands->handle(cmd, args, std::move(reply));
        });
    QuorvelloShared::remote = remote_;
    services_->setPhoneRemote(
        {.pairing = [weak = std::weak_ptr<RemoteControl>(remote_)]() -> std::optional<PhonePairing> {
             if (auto remote = weak.lock())
                 return PhonePairing{remote->settings().enabled, remote->settings().phones.size()};
             return std::nullopt;
         },
         .subscribe = [weak = std::weak_ptr<RemoteControl>(remote_)](std::function<void()> onChange) {
             auto remote = weak.lock();
             return remote ? remote->subscribe(std::move(onChange)) : Subscription();
         }});
    const Host& host = Host::current();
    host.shortcuts->registerActions(QuorvelloShortcuts::catalog());
    shortcuts_ = host.shortcuts->serve(loop_, [](const Shortcuts::Run& run) {
        return QuorvelloShortcuts::perform(run, QuorvelloShared::engine.lock().get());
    });
    hotkey_.action = [this] { cycleMode(); };
    appearance_.emplace(loop_, [this] { ui_->setDesktopScheme(appearance_->desktopScheme()); });
    ui_->setDesktopScheme(appearance_->desktopScheme());
    applyAppearanceSettings();
    observeSettings();
    const bool onboardingDone = services_->userDefault("onboardingDone") == Json(true);
    if (!(services_->setupReady() && onboardingDone))
        loop_.after(firstRunDelay, [ui = std::weak_ptr<StatusController>(ui_)] {
            if (auto controller = ui.lock())
                controller->showPopover();
        });
}

void AppDelegate::observeSettings()
{
    settingsObserver_ = services_->subscribe([this] { applyAppearanceSettings(); });
}

void AppDelegate::applyAppearanceSettings()
{
    const Config& config = services_->config();
    const Applied wanted{config.showInDock, config.hotkey, config.notchIsland, config.appearance};
    if (applied_ == wanted)
        return;
    if (!applied_ || applied_->dock != wanted.dock)
        DockPresence::apply(wanted.dock, *Host::current().dock);
    if (!applied_ || applied_->hotkey != wanted.hotkey) {
        if (wanted.hotkey)
            hotkey_.registerKey();
        else if (hotkey_.registered())
            hotkey_.unregister();
    }
    if ((!applied_ || applied_->island != wanted.island) && ui_)
        ui_->island().setEnabled(wanted.island);
    if (!applied_ || applied_->look != wanted.look)
        appearance_->apply(wanted.look);
    applied_ = wanted;
}

void AppDelegate::cycleMode()
{
    const Mode mode = ModeCycle::advance(*services_);
    if (services_->config().notchIsland && ui_)
        ui_->island().show(std::string(shownName(mode)) + ": " + services_->statusLine(),
                           services_->unsavedSettings().value_or(KeyNames::text(KeyNames::hotKey) + " to change"), services_->holding(),
                           modeAnnouncementTime);
    Host::current().systemSounds->play("Tink");
}

} // namespace quorvello
