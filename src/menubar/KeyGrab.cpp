#include "menubar/KeyGrab.h"

#include "core/KeyNames.h"
#include "menubar/X11Display.h"
#include "menubar/X11HotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <iostream>
#include <optional>

namespace quorvello {

namespace {

// The X server's grab on Qt's own connection: the presses reach Qt's event dispatch, where a native event filter
// takes them before Qt looks for a window of its own to give them to. The key is looked for on the keyboard at each
// grab until it is found.
class X11KeyGrab final : public KeyGrab, private QAbstractNativeEventFilter {
public:
    explicit X11KeyGrab(xcb_connection_t* connection) : connection_(connection) {}
    ~X11KeyGrab() override
    {
        if (pressed_)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool grab() override
    {
        if (!key_)
            key_ = X11HotKey::find(connection_);
        return key_ && key_->grab();
    }
    void ungrab() override
    {
        if (key_)
            key_->ungrab();
    }
    void handlePresses(std::function<void()> pressed) override
    {
        pressed_ = std::move(pressed);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !key_ || !key_->isPress(message))
            return false;
        pressed_();
        return true;
    }

    xcb_connection_t* connection_;
    std::optional<X11HotKey> key_;
    std::function<void()> pressed_;
};

// No X11 display: the key cannot be had, which is said once, at the first try.
class NoKeyGrab final : public KeyGrab {
public:
    bool grab() override
    {
        if (!told_)
            std::cerr << "Quorvello: the hot key " << KeyNames::text(KeyNames::hotKey)
                      << " is unavailable without an X11 display\n";
        told_ = true;
        return false;
    }
    void ungrab() override {}
    void handlePresses(std::function<void()>) override {}

private:
    bool told_ = false;
};

} // namespace

std::unique_ptr<KeyGrab> KeyGrab::forDisplay()
{
    if (xcb_connection_t* connection = X11Display::connection())
        return std::make_unique<X11KeyGrab>(connection);
    return std::make_unique<NoKeyGrab>();
}

} // namespace quorvello
