#pragma once

#include "commands/AppControls.h"
#include "core/Clock.h"
#include "core/Loop.h"
#include "menubar/AppServices.h"
#include "menubar/Island.h"
#include "menubar/Popover.h"
#include "menubar/PopoverPages.h"
#include "menubar/UIState.h"
#include "menubar/statusitem/StatusItem.h"

#include <QMenu>

#include <memory>
#include <optional>
#include <string>

namespace quorvello {

// The app's presence in the menu bar: the status item with the icon, its tooltip and text kept in step with the
// engine, the popover that hangs under it with the panel or the settings page, the notch island, and the live lid
// icon's reading of the lid-angle sensor. A left click toggles the popover; a right click or a click with the
// control key shows the quick menu. It tells the engine while the popover is open and passes the engine's
// announcements to the island. Ctrl+, shows the settings page while a window of the app has the focus. It is what
// the command center asks of the user interface.
//
// One per app, made by the active start-up and owned by a shared_ptr; its timers and observers hold it weakly.
// Lives on the loop's thread.
class StatusController final : public AppControls, public std::enable_shared_from_this<StatusController> {
    struct Token {
        explicit Token() = default;
    };

public:
    // `pages` are the popover's views of the layer above.
    static std::shared_ptr<StatusController> create(AppServices& services, Clock& clock, Loop& loop,
                                                    PopoverPages pages = {});
    StatusController(Token, AppServices& services, Clock& clock, Loop& loop);
    StatusController(const StatusController&) = delete;
    StatusController& operator=(const StatusController&) = delete;

    // Shows the popover under the status item, makes it the active window and tells the engine.
    void showPopover() override;
    // Switches the popover to the settings page: it grows when shown, else it opens.
    void showSettings() override;
    bool popoverShown() const override;
    // The popover's content grabbed at its pixel ratio, encoded by Qt.
    std::optional<std::string> popoverPNG() override;
    // Quits the app through its normal shutdown.
    void terminate() override;
    // The status item's click: `menu` for a right click or a click with the control key, which closes the popover
    // and shows the quick menu under the item.
    void togglePopover(bool menu);
    // A new quick menu whose "Open Quorvello…" and "Settings…" show the popover and the settings page: the Dock's.
    std::unique_ptr<QMenu> quickMenu();

    Island& island() override { return *island_; }
    UIState& uiState() { return *ui_; }
    const StatusItem& statusItem() const { return *item_; }
    // The look the desktop prefers, which a tray icon is drawn for where the tray tells nothing of its colour.
    void setDesktopScheme(ColourScheme scheme) { item_->setDesktopScheme(scheme); }
    Popover& popover() { return *popover_; }

private:
    void start(PopoverPages pages);
    // Sizes the popover for its page within the work area of the anchor's screen.
    void fitPopover(const Placement::Anchor& anchor);
    void popoverDidClose();
    void applyIcon();
    void updateLidTimer();
    void scheduleLidRead(Duration after);
    void readLid();
    void announce(const std::string& title, const std::string& detail);

    AppServices& services_;
    Clock& clock_;
    Loop& loop_;
    std::shared_ptr<Island> island_;
    std::shared_ptr<UIState> ui_;
    std::unique_ptr<StatusItem> item_;
    std::unique_ptr<Popover> popover_;
    // The pending read of the lid angle, if any.
    std::optional<TaskHandle> lidTimer_;
    // The lid angle the icon was last drawn with.
    std::optional<double> shownAngle_;
    // Until when the lid angle is read quickly.
    Time lidFastUntil_ = Time::min();
    Subscription iconObserver_;
    Subscription uiObserver_;
};

} // namespace quorvello
