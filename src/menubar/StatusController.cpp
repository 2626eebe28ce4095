/*
 * Ties the status item, its popover, the quick menu and the announcement island to the app's
 * services. Once the parts are built and wired, a notice from the services redraws the icon, and
 * one from the UI state refits the popover and updates whether it is transient. While the live lid
 * icon is on and there is a sensor, a timer that is set again after each read follows the lid
 * angle and redraws through the same icon path. The observers and click callbacks hold the
 * controller weakly, so they do nothing once it is gone.
 */
#include "menubar/StatusController.h"

#include "menubar/Controls.h"
#include "menubar/PanelView.h"
#include "menubar/PopoverRoot.h"
#include "menubar/PopoverSize.h"
#include "menubar/QtScreens.h"
#include "menubar/QuickMenu.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QShortcut>

#include <malloc.h>

#include <cmath>

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// The lid-angle reads: the first soon after the polling starts, then once a second, and quickly for a while
// after the lid moved by at least the step.
constexpr Duration firstLidRead = 100ms;
constexpr Duration slowLidRead = 1s;
constexpr Duration fastLidRead = 150ms;
constexpr Duration fastLidSpan = 2s;
constexpr double lidStep = 2.0;
// Nothing drawn yet: any first reading differs by more than the step.
constexpr double noAngle = -100;
constexpr Duration announcementTime = 3600ms;
// After the popover closed, by when its pages and its window are gone.
constexpr Duration memoryReturned = 1s;

} // namespace

std::shared_ptr<StatusController> StatusController::create(AppServices& services, Clock& clock, Loop& loop,
                                                           PopoverPages pages)
{
    auto controller = std::make_shared<StatusController>(Token{}, services, clock, loop);
    // Started after construction, since weak_from_this gives an empty pointer until a shared_ptr
    // owns the controller; callbacks wired in the constructor would find nothing to lock.
    controller->start(std::move(pages));
    return controller;
}

StatusController::StatusController(Token, AppServices& services, Clock& clock, Loop& loop)
    : services_(services), clock_(clock), loop_(loop), ui_(std::make_shared<UIState>(loop))
{
}

void StatusController::start(PopoverPages pages)
{
    const std::weak_ptr<StatusController> weak = weak_from_this();
    island_ = Island::create(services_, loop_);
    item_ = StatusItem::create(
        loop_,
        [weak](bool menu) {
            if (auto controller = weak.lock())
                controller->togglePopover(menu);
        },
        [weak]() -> std::unique_ptr<QMenu> {
            auto controller = weak.lock();
            return controller ? controller->quickMenu() : nullptr;
        });
    services_.setOnAnnounce([weak](const std::string& title, const std::string& detail) {
        if (auto controller = weak.lock())
            controller->announce(title, detail);
    });
    const auto openSettings = [weak] {
        if (auto controller = weak.lock())
            controller->showSettings();
    };
    const auto quit = [weak] {
        if (auto controller = weak.lock())
            controller->terminate();
    };
    std::function<std::unique_ptr<QWidget>()> makeSettings;
    // The settings maker is copied out here, before pages is moved into the panel view below.
    // Without one, makeSettings stays empty and the popover root is handed no way to build that
    // page.
    if (pages.settings) {
        SettingsActions settingsActions{.back = [ui = ui_.get()] { ui->panelSettings = false; }, .quit = quit};
        makeSettings = [this, make = pages.settings, settingsActions] {
            return make(services_, *ui_, loop_, settingsActions);
        };
    }
    PanelActions actions{.openSettings = openSettings, .quit = quit};
    popover_ = std::make_unique<Popover>(new PopoverRoot(
        *ui_, new PanelView(services_, *ui_, loop_, std::move(actions), std::move(pages)), std::move(makeSettings)));
    // The app's "Settings…" command: there is no application menu to hold it.
    auto* settingsCommand = new QShortcut(Controls::shortcut(KeyNames::settings), popover_.get());
    // Qt's default context would need the popover's own window to be active; this one lets the
    // keys work from any window of the app.
    settingsCommand->setContext(Qt::ApplicationShortcut);
    QObject::connect(settingsCommand, &QShortcut::activated, openSettings);
    popover_->onClosed = [weak] {
        if (auto controller = weak.lock())
            controller->popoverDidClose();
    };

    // Sets the first look without waiting for a notice; it draws on item_, which has to exist by
    // now.
    applyIcon();
    iconObserver_ = services_.subscribe([weak] {
        if (auto controller = weak.lock())
            controller->applyIcon();
    });
    // The anchor the popover already has is used again, so a change of page or height refits it
    // where it stands.
    uiObserver_ = ui_->subscribe([weak] {
        if (auto controller = weak.lock()) {
            controller->fitPopover(controller->popover_->anchor());
            controller->popover_->setTransient(!controller->ui_->pinned.get());
        }
    });
    ui_->pinHook = [weak](bool pinned) {
        if (auto controller = weak.lock())
            controller->popover_->setTransient(!pinned);
    };
}

void StatusController::togglePopover(bool menu)
{
    if (menu) {
        // Shown under the item until it closes, then gone, so the next left click opens the popover again.
        popover_->close();
        const std::unique_ptr<QMenu> menu = quickMenu();
        // The size hint stands in for the size, as the menu has not been shown yet. exec returns
        // once the menu has closed, and the unique_ptr then deletes it.
        menu->exec(Placement::place(QtScreens::read(), item_->anchor(), menu->sizeHint()).topLeft());
        return;
    }
    if (popover_->isVisible())
        popover_->close();
    else
        showPopover();
}

std::unique_ptr<QMenu> StatusController::quickMenu()
{
    const std::weak_ptr<StatusController> weak = weak_from_this();
    return QuickMenu::build(
        services_,
        [weak] {
            if (auto controller = weak.lock())
                controller->showPopover();
        },
        [weak] {
            if (auto controller = weak.lock())
                controller->showSettings();
        });
}

void StatusController::showPopover()
{
    const Placement::Anchor anchor = item_->anchor();
    // Fitted before it is shown, so it opens at its final size. The services are told what
    // isVisible says afterwards, so a popover that did not come up is not reported as open.
    fitPopover(anchor);
    popover_->showBeside(anchor);
    services_.setPanelOpen(popover_->isVisible());
}

void StatusController::showSettings()
{
    // Set before any fitting, because fitPopover reads this flag to choose the height.
    ui_->panelSettings = true;
    if (popover_->isVisible())
        fitPopover(popover_->anchor());
    else
        showPopover();
}

bool StatusController::popoverShown() const
{
    return popover_->isVisible();
}

std::optional<std::string> StatusController::popoverPNG()
{
    QWidget* content = popover_->content();
    // A popover not shown yet may be unstyled and not laid out; both are forced here so that the
    // grab shows it as it would appear. An empty picture, or a failed open or save, gives nothing.
    content->ensurePolished();
    if (QLayout* layout = content->layout())
        layout->activate();
    const QPixmap picture = content->grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes.toStdString();
}

void StatusController::terminate()
{
    QCoreApplication::quit();
}

void StatusController::fitPopover(const Placement::Anchor& anchor)
{
    // The work area that holds the smallest popover.
    const QSize smallest(static_cast<int>(PopoverSize::width), static_cast<int>(PopoverSize::lowest));
    // With no work area found, the height is worked out without a screen limit to go by.
    const auto area = Placement::workAreaAt(QtScreens::read(), anchor.rect.center(), smallest);
    const auto visible = area ? std::optional<double>(area->height()) : std::nullopt;
    const double height = PopoverSize::height(ui_->panelSettings.get(), ui_->panelHeight.get(), visible);
    const QSize current = popover_->size();
    // This runs at every UI state notice, so the size is set just when it needs to change. The
    // cast drops fractions: a height of 412.7 sets 412.
    if (PopoverSize::needsResize(current.width(), current.height(), height))
        popover_->setContentSize(QSize(static_cast<int>(PopoverSize::width), static_cast<int>(height)));
}

void StatusController::popoverDidClose()
{
    // Closing drops the settings page and the pin, so the next plain opening starts on the panel,
    // unpinned.
    ui_->panelSettings = false;
    ui_->pinned = false;
    services_.setPanelOpen(false);
    // What the pages and the window held goes back to the system once they are gone: freed, it would stay the
    // process's, scattered among what it keeps.
    loop_.after(memoryReturned, [] { ::malloc_trim(0); });
}

void StatusController::applyIcon()
{
    // Comes first, as it may clear shownAngle_, which the look reads below.
    updateLidTimer();
    const Config& config = services_.config();
    StatusLook look;
    // Holding wins over the mode: with the mode off but something held, the glyph still shows
    // holding.
    look.state = services_.holding()           ? MenuGlyph::State::holding
                 : config.mode != Mode::off ? MenuGlyph::State::watching
                                              : MenuGlyph::State::off;
    look.lidAngle = config.liveLidIcon ? shownAngle_ : std::nullopt;
    const std::string title = services_.menuBarTitle();
    // The leading space sets the title off from the icon: "2h" becomes " 2h", while an empty title
    // stays empty.
    look.title = title.empty() ? "" : " " + title;
    look.toolTip = "Quorvello · " + services_.statusLine();
    if (const auto unsaved = services_.unsavedSettings())
        look.toolTip += "\n" + *unsaved;
    item_->setLook(look);
}

void StatusController::updateLidTimer()
{
    if (services_.config().liveLidIcon && services_.hasLidSensor()) {
        // Runs at each icon update, so a timer already set is left alone; setting it again would
        // keep putting the read off.
        if (!lidTimer_)
            scheduleLidRead(firstLidRead);
    } else if (lidTimer_) {
        lidTimer_->cancel();
        lidTimer_.reset();
        // Forgotten, so that the first reading after the icon is turned on again counts as a move
        // and is drawn.
        shownAngle_.reset();
    }
}

void StatusController::scheduleLidRead(Duration after)
{
    lidTimer_ = loop_.after(after, [weak = weak_from_this()] {
        if (auto controller = weak.lock())
            controller->readLid();
    });
}

void StatusController::readLid()
{
    // The setting may have been turned off since this read was planned; returning here without
    // planning another ends the polling.
    if (!lidTimer_ || !services_.config().liveLidIcon) {
        lidTimer_.reset();
        return;
    }
    if (const auto angle = services_.lidAngle()) {
        // Compared with the angle last drawn, not last read, so slow drift adds up: drawn at 90, a
        // reading of 91.5 changes nothing and 92 redraws. With nothing drawn, a reading of 0
        // differs from -100 by 100 and is taken.
        if (std::abs(*angle - shownAngle_.value_or(noAngle)) >= lidStep) {
            shownAngle_ = angle;
            lidFastUntil_ = clock_.now() + fastLidSpan;
            // lidTimer_ still holds the timer that just fired, so updateLidTimer, called from
            // here, does not plan a second read beside the one below.
            applyIcon();
        }
    }
    // Checked after the reading, so a move found just now already brings the next read in 150 ms;
    // two seconds after the last move it falls back to one second. A failed reading also leads to
    // another try.
    scheduleLidRead(clock_.now() < lidFastUntil_ ? fastLidRead : slowLidRead);
}

void StatusController::announce(const std::string& title, const std::string& detail)
{
    // With the island turned off in the settings, the announcement is dropped rather than kept for
    // later.
    if (services_.config().notchIsland)
        island_->show(title, detail, services_.holding(), announcementTime);
}

} // namespace quorvello
