#pragma once

#include "menubar/statusitem/SystemTrayColours.h"
#include "menubar/statusitem/TrayReading.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvello {

// What lies behind the tray icon, judged again whenever it may have changed: after the X events that tell of it (the
// icon's window exposed, as when a window over it goes, or embedded in a tray, a new one or none; the tray's colours
// changed or its manager gone) and when asked to (the desktop's look changed). The colour the tray shows round the
// icon comes only from readings that can be trusted: of the icon's own window while no other window covers it, two
// in a row that agree, taken from a tenth of a second after the event, within two seconds. Until there is one since
// the icon came into its tray, nothing counts as shown. At rest it reads nothing.
class TrayGround final : private QAbstractNativeEventFilter {
public:
    // Follows the window Qt shows the tray icon in (the top-level widget it makes for an XEmbed tray) on the app's
    // X11 display; `changed` runs after a judgement that differs from the one before. Without an X11 display or such
    // a window (a tray that takes pictures of the icon) nothing shows and nothing is told.
    explicit TrayGround(std::function<void()> changed);
    ~TrayGround() override;
    TrayGround(const TrayGround&) = delete;
    TrayGround& operator=(const TrayGround&) = delete;

    // The colour the tray shows round the icon.
    const std::optional<QColor>& shown() const { return shown_; }
    // The colour the tray tells its icons to draw in.
    std::optional<QColor> told() const;
    // Judges again, as after an event.
    void judgeAgain();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    void read();
    void show(const std::optional<QColor>& colour);

    std::function<void()> changed_;
    QPointer<QWidget> icon_;
    xcb_connection_t* connection_ = nullptr;
    std::optional<SystemTrayColours> told_;
    std::optional<QColor> shown_;
    QTimer reading_;
    // The readings since the last event: how many, and the latest.
    int readings_ = 0;
    std::optional<TrayReading::Reading> latest_;
};

} // namespace quorvello
