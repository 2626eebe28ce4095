#pragma once

#include <QPointer>
#include <QScreen>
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

    // Shows the popover under `anchor` (global coordinates) within the screen, or above it when there is no room
    // below, and makes it the active window.
    void showUnder(const QRect& anchor, QScreen* screen);
    // Closes on losing the focus (true) or only when told (false). Turning it back on while the focus is elsewhere
    // closes it, as losing the focus then would have; saying so again changes nothing (a popover just shown may
    // not have the focus yet).
    void setTransient(bool transient);
    bool transient() const { return transient_; }
    QWidget* content() const { return content_; }
    // The size of the content; the window keeps its place under the anchor as it grows or shrinks.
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
    QRect anchor_;
    QPointer<QScreen> screen_;
    bool transient_ = true;
    bool active_ = false;
};

} // namespace quorvello
