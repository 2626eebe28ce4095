#pragma once

#include "InstalledApp.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello::testing {

// A system-tray host on the virtual screen, at the top right, `height` lines high, in the colour `tint` gives
// ("0xRRGGBB"), running (owning the tray's selection) once made: Debian's trayer, whose icons show on its own colour;
// a translucent one of our own (support/ArgbTray.cpp), which offers its icons a visual with alpha, as compositing
// panels do, and would lay them over its colour; Debian's tint2, a panel holding only its tray, which offers its
// icons a visual with alpha and draws them into itself, taking their pixels for plain colours and alphas; or a hung
// one of our own, which takes the tray's selection and never takes an icon in. One ended
// just before is waited out first: it owns the tray until the display has seen its connection close, and a tray
// found running then would be that one.
class TrayHost {
public:
    enum class Kind { trayer, translucent, tint2, hung };

    TrayHost(const VirtualScreen& screen, const std::string& tint, int height = 24, Kind kind = Kind::trayer);
    // Ends it, once the display has seen it go.
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Has it ask its icons to draw in `normal`, as a tray that tells its colours does.
    void tellColours(const QColor& normal) const;
    // Where it shows, in the screen's lines: what row 0 shows other than `background` at its right end, as high
    // as the tray.
    QRect area(const QImage& picture, const QColor& background) const;
    // Its first icon as a compositor shows it: the pixels of the icon's window laid over the tray's colour by their
    // alpha. A null image while it has no icon.
    QImage composited() const;

    // Whether a system tray runs on the display.
    static bool runs(const std::string& display);

private:
    std::string display_;
    QColor colour_;
    int height_;
    // Where tint2's configuration is written.
    std::optional<TempDir> folder_;
    std::unique_ptr<ChildProcess> process_;
};

// Debian's tint2 on the virtual screen, as a panel of the colour given at the top of the screen, `height` lines high,
// with no border: holding only its system tray, at the right end and as narrow as its icons (`tray`), or only a clock,
// across the whole width. Its configuration is written in the folder, and what it waits for from a window manager is
// published on the screen first.
std::unique_ptr<ChildProcess> startTint2(const std::string& display, const TempDir& folder, const QColor& colour,
                                         int height, bool tray);

// The app started beside a tray host that runs already, and where its icon shows: what changed of the screen within
// the tray's lines; an empty rectangle when nothing showed there.
struct InTray {
    std::unique_ptr<ChildProcess> app;
    QRect icon;
};
InTray startInTray(const VirtualScreen& screen, const InstalledApp& installed, int trayHeight = 24);

// Where the two pictures differ.
QRect changed(const QImage& before, const QImage& after);

// The tray icon as the screen shows it in the box: the tray's colour (most of the box), the base (the lowest two
// rows that show something else, the base's thickness at once the size) and the lid (what shows above them, most).
struct ShownIcon {
    QColor tray;
    QColor lid;
    QColor base;
};
ShownIcon shownIcon(const QImage& picture, const QRect& box);

// Whether the box shows the icon in one ink over the tray, no rim: every pixel `ink` (the base's colour where none is
// given) at some alpha over the tray's colour. The icon takes its ink within 2 s of coming into a tray, from what the
// tray shows; until then it may show on a rim.
::testing::AssertionResult inOneInk(const QImage& picture, const QRect& box, std::optional<QColor> ink = std::nullopt);

// A plain black window of another client over the rectangle of the screen, as long as it lives or until it goes.
class Cover {
public:
    // One that bypasses the window manager (as menus do) unless `managed`.
    Cover(const std::string& display, const QRect& rect, bool managed = false);
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    // Moves it, its top left corner to the point.
    void moveTo(const QPoint& corner);
    // Raises it above its siblings, as a program raises its window, once the display has done so.
    void raise();
    void go();
    // Shows it again after it went.
    void comeBack();

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_NONE;
};

// A window of the app's named "Quorvello" that shows (the strip, the popover): where on the screen, and the root's
// child that holds it (itself, or a window manager's frame round it).
struct AppWindow {
    QRect rect;
    xcb_window_t window = XCB_NONE;
    xcb_window_t topLevel = XCB_NONE;
};
std::vector<AppWindow> appWindows(const std::string& display);

// Whether no window of another client that the window manager stacks lies over any of the window's pixels.
bool allItsOwn(const std::string& display, const AppWindow& shown);

// The app's strip (the status item where no tray shows its icon): a window of its `height` lines high at the right
// end of the screen; nothing while it shows none.
std::optional<AppWindow> strip(const std::string& display, int height = 24);
inline std::optional<QRect> stripArea(const std::string& display, int height = 24)
{
    const auto shown = strip(display, height);
    return shown ? std::optional<QRect>(shown->rect) : std::nullopt;
}
inline bool stripShown(const std::string& display, int height = 24)
{
    return stripArea(display, height).has_value();
}

// Where the popover shows: the app's window as wide as it is at the scale; nothing while it shows none.
std::optional<QRect> popoverArea(const std::string& display, int scale = 1);

} // namespace quorvello::testing
