#pragma once

#include "menubar/XcbReply.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello::testing {

// A virtual X display of the test's own (Xvfb, 1280 x 800 unless given, black background), named by DISPLAY while it
// lives, so that programs the test starts show their windows on it; the test looks at it, clicks and types on it as a
// person would, and finds controls as assistive technology does. Qt programs started meanwhile expose their controls
// on the accessibility bus, which the session bus starts (a PrivateBus offers it).
class VirtualScreen {
public:
    // A control as assistive technology sees it.
    struct Control {
        QRect rect;
        bool enabled = false;
        // Checked, or selected.
        bool checked = false;
    };
    // A control that shows now, with what assistive technology says of it.
    struct Shown {
        std::string role;
        std::string name;
        // What it shows of its text (a line cut short ends in "…"): its name when it has no text of its own.
        std::string text;
        QRect rect;
        bool enabled = false;
        // Checked, or selected.
        bool checked = false;
        // It has the keyboard's focus.
        bool focused = false;
    };

    // A menu that popped up, as assistive technology reads it: the program that shows it, and its rows top to bottom.
    struct Menu {
        std::string program;
        std::vector<Shown> rows;
        // It had every row looked for.
        bool whole = false;

        // The row with the name; nothing when it has none.
        const Shown* row(const std::string& name) const;
    };

    // A look for a control that began before whatever shows it, so that one shown only for a moment is not missed.
    class Sighting {
    public:
        // Where the control showed; nothing when it did not show within a minute of the look's start.
        std::optional<Control> control();

    private:
        friend class VirtualScreen;
        Sighting(const std::string& role, const std::string& name, std::chrono::seconds longest);

        TempDir folder_{"quorvello-sighting"};
        std::unique_ptr<ChildProcess> looker_;
    };

    explicit VirtualScreen(QSize size = {1280, 800});
    // Ends the server as a person's session would, so that it frees its display number (its lock file and socket):
    // a server killed outright leaves them, and the numbers run out.
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display() const { return display_; }
    // What the screen shows now; a null image when it cannot be read.
    QImage screenshot() const;
    // What the screen shows once every program on it has dealt with what it was sent and the screen stopped
    // changing: the look that follows a key or a click, however late a busy program takes it; a page that slid in, a
    // menu that closed.
    QImage still() const;
    // Paints the screen's background (what no window covers) in the colour, so that black windows stand out.
    void paintBackground(QColor colour) const;
    // Moves the pointer to the point and clicks the left (1) or right (3) button, through the XTEST extension,
    // holding the keys named (as press() names them) while it clicks.
    void click(int x, int y, int button = 1, const std::string& holding = "") const;
    void movePointer(int x, int y) const;
    // Presses keys together and lets them go, named as X names them, joined by "+" ("ctrl+comma", "Return").
    void press(const std::string& keys) const;
    // Types the text as a keyboard would, key by key, into the window that has the focus.
    void type(const std::string& text) const;

    // Where on the screen the control shows that has the role (as assistive technology names it: "push button",
    // "label", "check box", ...) and the accessible name: for a control, its visible title. Nothing when no
    // program shows one now.
    std::optional<Control> find(const std::string& role, const std::string& name) const;
    // Every control with an accessible name that shows now, in the order of the programs' trees.
    std::vector<Shown> shown() const;
    // Waits for the control to show, for at most a minute (a bound only against a hang); nothing when it did not.
    std::optional<Control> waitFor(const std::string& role, const std::string& name) const;
    // Begins to look out for the control, returning once the look is under way.
    Sighting lookOutFor(const std::string& role, const std::string& name) const;
    // Waits for the control to show in the same place in two looks in a row: one that moves (a page sliding in, a
    // row pushed down by a redraw of what the last click changed) is where it comes to rest. Nothing when it did not
    // show.
    std::optional<Control> atRest(const std::string& role, const std::string& name) const;
    // Waits for the control to come to rest and clicks its middle; false when it did not show.
    bool clickControl(const std::string& role, const std::string& name) const;
    // Clicks the button at the point and reads the menu that pops up there (a panel's, a tray's), which is not among
    // the programs' controls: as it reads once it has a row of each of the names, and each of `checked` checked; as it
    // read last when it did not come to that within a minute (no program when no menu showed). Down is pressed until
    // the menu tells of itself, as a person with a screen reader moves into it: a GTK menu tells of itself only then.
    Menu openMenu(QPoint at, int button, const std::vector<std::string>& names,
                  const std::vector<std::string>& checked = {}) const;
    // Clicks the control (a tab, a segment) and waits until it reads as chosen; false when it did not show, or the
    // click did not choose it within a minute.
    bool choose(const std::string& role, const std::string& name) const;

    // The control that has the keyboard's focus; nothing when none does.
    std::optional<Shown> focused() const;
    // Presses the keys and waits until the focus left `from`, the control that had it: a busy program takes a key
    // later than a look at the screen may come. Where the focus went; nothing when it did not move within a minute.
    std::optional<Shown> moveFocus(const std::string& keys, const std::optional<Shown>& from) const;

private:
    void xdotool(std::vector<std::string> arguments) const;
    // Returns once every program on the accessibility bus has turned its loop past what it was sent until now.
    void turnPrograms() const;

    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ScopedEnv> variable_;
    ScopedEnv accessible_{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
};

// A connection of the test's own to the display; nothing where it does not answer.
XcbConnection connectTo(const std::string& display);

} // namespace quorvello::testing
