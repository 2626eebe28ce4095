#pragma once

#include "menubar/statusitem/SettledReading.h"
#include "menubar/statusitem/TrayReading.h"

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvello {

// What lies round and behind the tray icon, judged again whenever it may have changed: after the X events that tell
// of it (the icon's window exposed, as when a window over it goes, or embedded in a tray, a new one or none) and when
// asked to (the desktop's look changed, the tray went or came). It comes only from readings of the screen that can be
// trusted (SettledReading), taken while no other window covers the icon's window. Until there is one since the icon
// came into its tray, nothing counts as shown. At rest it reads nothing.
class TrayGround final : private QAbstractNativeEventFilter {
public:
    // Follows the window the tray icon shows in, as `window` gives it now (none while the icon is in no tray), on
    // the app's X11 display; `changed` runs after a judgement that differs from the one before. Without an X11
    // display or such a window nothing shows.
    TrayGround(std::function<QWidget*()> window, std::function<void()> changed);
    ~TrayGround() override;
    TrayGround(const TrayGround&) = delete;
    TrayGround& operator=(const TrayGround&) = delete;

    // What the screen shows round the icon and behind it.
    const TrayReading::Reading& shown() const { return readings_.judged(); }
    // Judges again, as after an event.
    void judgeAgain();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    // The icon's window, followed from the moment it is first seen here.
    xcb_window_t iconWindow();
    // Whether nothing covers the icon's window: as the display last told, where it tells, else as it answers now.
    bool uncovered();
    std::optional<TrayReading::Reading> read();

    std::function<QWidget*()> window_;
    xcb_connection_t* connection_ = nullptr;
    // The icon's window as last followed; whether the display tells it what covers it (not a window of another
    // depth than the screen's: the display draws that into its parent's picture, where nothing covers it); whether
    // the display said it is covered (a VisibilityNotify state, nothing before it told); and the tray's top-level
    // window that holds it (none until looked for).
    xcb_window_t followed_ = XCB_NONE;
    bool visibilityTold_ = false;
    std::optional<std::uint8_t> visibility_;
    xcb_window_t topLevel_ = XCB_NONE;
    SettledReading<TrayReading::Reading> readings_;
};

} // namespace quorvello
