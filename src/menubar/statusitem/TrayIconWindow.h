#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

namespace quorvello {

// The window the tray icon shows in, in an X11 system tray (XEmbed). Qt's X11 platform hands a top-level window of
// this name to the tray that runs as the window is made: it asks the tray to take it in, makes it with the visual
// the tray offers its icons, and maps it only once the tray has taken it. So one is made for each tray, and goes
// with it. A left click toggles, with the control key or the right button it asks for the menu.
class TrayIconWindow final : public QWidget {
public:
    // `onClick` as the status item's click; `shownChanged` runs when the window comes to show in a tray or ceases to.
    TrayIconWindow(std::function<void(bool menu)> onClick, std::function<void()> shownChanged);

    void setIcon(const QIcon& icon);
    // Whether the tray took the window in and shows it.
    bool inTray() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(bool menu)> onClick_;
    std::function<void()> shownChanged_;
    QIcon icon_;
    bool inTray_ = false;
};

} // namespace quorvello
