#pragma once

#include "commands/IslandControls.h"
#include "core/Loop.h"
#include "host/Registration.h"
#include "menubar/AppServices.h"
#include "menubar/IslandGeometry.h"
#include "menubar/Placement.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace quorvello {

class HoverView;
class IslandPanel;
class IslandView;

// The notch island: a black overlay that grows out of the camera notch at the top of the screen to show short
// announcements and, while the pointer rests on the notch, the status line with the mode buttons. It is two panels:
// the display panel, which draws the island and shows only the island's shape, and above it the hover target, an
// invisible panel exactly over the notch (only when a screen has one). Without a notch, announcements drop down from
// the top centre of the main screen. The panels are placed again whenever the screens or the machine's displays
// change.
//
// One per app, owned by the status controller through a shared_ptr; its delayed work and callbacks hold it weakly.
// Lives on the loop's thread.
class Island final : public IslandControls, public std::enable_shared_from_this<Island> {
    struct Token {
        explicit Token() = default;
    };

public:
    // The status bar's thickness where there is no notch: the status strip's height.
    static constexpr double statusBar = 24;

    static std::shared_ptr<Island> create(AppServices& services, Loop& loop);
    Island(Token, AppServices& services, Loop& loop);
    ~Island() override;
    Island(const Island&) = delete;
    Island& operator=(const Island&) = delete;

    // The island may show; off, both panels are hidden and the model left as it is. Off until switched on.
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on);
    // Expands the island.
    void open() override;
    // Closes it `after` from now, unless the pointer is over the notch or in the island then; only the latest
    // scheduled close counts.
    void scheduleCollapse(Duration after) override;

    IslandModel& model() override { return model_; }
    // The panels, for tests.
    IslandPanel& display() { return *display_; }
    IslandPanel& hoverTarget() { return *hoverTarget_; }
    IslandView& view() { return *view_; }
    HoverView& hoverView() { return *hoverView_; }

private:
    void build();
    // Places the panels again whenever Qt's screens or the machine's displays change.
    void watchScreens();
    void place();
    // The screens shown with the displays' notches.
    std::vector<IslandScreen> screens(const Placement::Screens& shown) const;
    void pointerOverNotch(bool inside);
    void pointerInIsland(bool inside);
    // A mode button's choice: Always until turned off, or the mode stored; the title then shows the new status.
    void switchMode(Mode mode);
    void collapse();
    std::string batteryHint() const;

    AppServices& services_;
    Loop& loop_;
    IslandModel model_;
    IslandView* view_ = nullptr;
    HoverView* hoverView_ = nullptr;
    std::unique_ptr<IslandPanel> display_;
    std::unique_ptr<IslandPanel> hoverTarget_;
    // The pending collapse, if any.
    TaskHandle collapseWork_;
    // The pointer is over the notch now.
    bool overNotch_ = false;
    bool enabled_ = false;
    std::unique_ptr<Registration> displayWatch_;
    // The context of the connections to Qt's screens.
    std::unique_ptr<QObject> screenWatch_;
};

} // namespace quorvello
