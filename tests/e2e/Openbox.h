#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include "menubar/XcbReply.h"

#include <QColor>
#include <QRect>

#include <memory>
#include <optional>
#include <string>

namespace quorvello::testing {

// Debian's openbox as the window manager of the virtual screen, without a session manager, running once made: it
// names itself on the root (_NET_SUPPORTING_WM_CHECK).
class Openbox {
public:
    explicit Openbox(const VirtualScreen& screen);

    // The space the panels leave, as the window manager tells it (_NET_WORKAREA); nothing where it tells none.
    static std::optional<QRect> workArea(const std::string& display);
    // Tells the space the panels leave as a window manager does, the rectangle's numbers as they are (negative ones
    // wrap round), once the display has it.
    static void tellWorkArea(const std::string& display, const QRect& area);

private:
    std::unique_ptr<ChildProcess> process_;
};

// Debian's lxpanel on the virtual screen: a panel across the top, `height` lines high, of one colour, holding a clock
// at its right end, a dock that keeps its lines from other windows (a partial strut), as its configuration, written
// in a folder of its own, sets it up. Running once made: it shows, and a window manager that runs leaves its lines
// out of the work area. Ended when it goes.
class LxPanel {
public:
    LxPanel(const VirtualScreen& screen, const QColor& colour, int height = 26);

    QRect area() const { return area_; }

private:
    QRect area_;
    TempDir folder_{"quorvello-lxpanel"};
    std::unique_ptr<ChildProcess> process_;
};

// A panel of the test's own on the display at the rectangle, along an edge of the screen, as long as it lives: a
// window of one colour that says it is a dock (`Mark::dock`) or that keeps its lines at that edge from other windows
// (`Mark::strut`), which is how a panel is known where no window manager runs. Showing once made.
class Dock {
public:
    enum class Edge { left, right, top, bottom };
    enum class Mark { dock, strut };

    Dock(const std::string& display, const QRect& rect, Edge edge, Mark mark);

    QRect area() const { return area_; }

private:
    QRect area_;
    XcbConnection connection_;
};

} // namespace quorvello::testing
