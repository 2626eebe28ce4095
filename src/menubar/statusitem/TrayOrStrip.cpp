/*
 * Decides which of three showers presents the status item, and passes looks, desktop scheme and
 * anchor requests on to them. The members report through changed(), which gathers reports into one
 * choose() at the loop's next turn. There known() snapshots the members' state, TrayChoice
 * decides, and the icon window and strip are brought into line.
 */
#include "menubar/statusitem/TrayOrStrip.h"

namespace quorvello {

std::unique_ptr<StatusItem> StatusItem::create(Loop& loop, Click onClick, Menu menu)
{
    return std::make_unique<TrayOrStrip>(loop, std::move(onClick), std::move(menu));
}

TrayOrStrip::TrayOrStrip(Loop& loop, Click onClick, Menu menu)
    : loop_(loop), onClick_(onClick), bus_(loop, onClick, std::move(menu), [this] { changed(); }),
      systemTray_([this] { changed(); }), tray_(onClick, systemTray_, [this] { changed(); })
{
    choose();
}

TrayOrStrip::~TrayOrStrip()
{
    for (auto* task : {&due_, &again_})
        if (*task)
            (*task)->cancel();
}

void TrayOrStrip::changed()
{
    if (due_)
        return;
    due_ = loop_.after(Duration::zero(), [this] {
        // Cleared before choosing, so a change reported while choose() runs can ask for another
        // turn instead of being dropped.
        due_.reset();
        choose();
    });
}

TrayChoice::State TrayOrStrip::known()
{
    const auto panel = bus_.panel();
    // The first look that finds the bus item asking starts the time; later looks keep that start,
    // and another answer clears it.
    if (panel != StatusNotifier::Panel::asking)
        askingSince_.reset();
    else if (!askingSince_)
        askingSince_ = clock_.steadyNow();
    return {.bus = panel,
            .asking = askingSince_ ? clock_.steadyNow() - *askingSince_ : Duration::zero(),
            .tray = systemTray_.manager(),
            .iconFor = tray_.madeFor(),
            .docked = tray_.inTray()};
}

void TrayOrStrip::choose()
{
    const TrayChoice::Choice choice = TrayChoice::decide(known());
    tray_.follow(choice.iconFor);
    tray_.reink();
    shown_ = choice.shown;
    if (!choice.strip) {
        if (strip_)
            strip_->hide();
    } else if (strip_) {
        strip_->show();
    } else {
        strip_ = std::make_unique<StatusStrip>(onClick_);
        strip_->setLook(look_);
    }
    if (again_)
        again_->cancel();
    again_.reset();
    if (choice.again)
        again_ = loop_.after(*choice.again, [this] {
            // Cleared first, since choose() would otherwise cancel the task that is running it.
            again_.reset();
            choose();
        });
}

void TrayOrStrip::setLook(const StatusLook& look)
{
    look_ = look;
    bus_.setLook(look);
    tray_.setLook(look);
    if (strip_)
        strip_->setLook(look);
}

void TrayOrStrip::setDesktopScheme(ColourScheme scheme)
{
    bus_.setDesktopScheme(scheme);
    tray_.setDesktopScheme(scheme);
}

const StatusItem& TrayOrStrip::shown() const
{
    switch (shown_) {
    case TrayChoice::Shown::bus:
        return bus_;
    case TrayChoice::Shown::tray:
        return tray_;
    case TrayChoice::Shown::strip:
        break;
    }
    // With no strip made yet, the tray item answers, so the reference is valid at any time.
    return strip_ ? static_cast<const StatusItem&>(*strip_) : tray_;
}

Placement::Anchor TrayOrStrip::anchor() const
{
    return shown().anchor();
}

} // namespace quorvello
