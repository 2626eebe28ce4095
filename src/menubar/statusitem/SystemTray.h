#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <optional>

namespace quorvello {

// The desktop's X11 system tray, followed for the whole run: whether one runs that the tray icon goes to, the window
// that manages it (the owner of the selection _NET_SYSTEM_TRAY_S<screen>) and the colour it asks its icons to
// draw their ordinary parts in (the first of _NET_SYSTEM_TRAY_COLORS on that window). A tray that starts announces
// itself on the root window (MANAGER); one that ends takes its window with it. The atoms are interned once, and the
// manager and its colour kept between those events: at rest it asks the display nothing.
class SystemTray final : private QAbstractNativeEventFilter {
public:
    // Follows the tray on the app's X11 display; without one no tray runs. `changed` runs after a tray started or
    // ended, or its colour changed, once Qt has taken the event in as well.
    explicit SystemTray(std::function<void()> changed);
    ~SystemTray() override;
    SystemTray(const SystemTray&) = delete;
    SystemTray& operator=(const SystemTray&) = delete;

    // Whether a tray runs: the window that manages it, none while none runs.
    bool runs() const { return manager_ != XCB_NONE; }
    xcb_window_t manager() const { return manager_; }
    // The colour the tray asks its icons to draw in; nothing where no tray runs or it asks for none.
    const std::optional<QColor>& normal() const { return normal_; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    // Asks again whether a tray runs and which window manages it, and follows that window's colour and end.
    void findManager();
    std::optional<QColor> readColour() const;

    std::function<void()> changed_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t colours_ = XCB_ATOM_NONE;
    xcb_atom_t announcement_ = XCB_ATOM_NONE;
    xcb_window_t manager_ = XCB_NONE;
    std::optional<QColor> normal_;
    // Runs findManager() once the loop has turned, after Qt's own handling of the tray's coming or going.
    QTimer settle_;
};

} // namespace quorvello
