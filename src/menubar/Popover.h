#pragma once

#include "menubar/Placement.h"

#include <QWidget>

#include <functional>

namespace quorvello {

// The window that hangs under the status item: a frameless tool window that stays on top (not a pop-up, which
// would grab the mouse and keyboard). While transient it closes when it loses the focus; pinned, only when told.
// Escape closes it, unless what it shows takes the key first (the settings page goes back with it).
class Popover final : public QWidget {
public:
    // Shows `content`, which it takes, filling the whole window.
    explicit Popover(QWidget* content);

    // Shows the popover hung from the anchor, kept on the screen (Placement::place), and makes it the active window.
    void showBeside(const Placement::Anchor& anchor);
    // What it hangs from since it was last shown.
    const Placement::Anchor& anchor() const { return anchor_; }
    // Closes on losing the focus (true) or only when told (false). Turning it back on while the focus is elsewhere
    // closes it, as losing the focus then would have; saying so again changes nothing (a popover just shown may
    // not have the focus yet).
    void setTransient(bool transient);
    bool transient() const { return transient_; }
    QWidget* content() const { return content_; }
    // The size of the content; the window keeps its place beside the anchor as it grows or shrinks.
    void setContentSize(QSize size);

    // Runs whenever the popover closes, whatever closed it.
    std::function<void()> onClosed;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QWidget* content_;
    Placement::Anchor anchor_;
    bool transient_ = true;
    bool active_ = false;
};

} // namespace quorvello
