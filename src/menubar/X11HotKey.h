#pragma once

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The hot key Control-Alt-Super with the key at the position of A on an ANSI keyboard, as an X client grabs it on
// the root window: the key is found by its place (the XKB key name "AC01"), not by the letter it types, and the
// modifiers by the keys the server maps to them. The grab covers the key with Lock and NumLock added as well, since
// the server matches a grab's modifiers exactly and the key would otherwise do nothing while NumLock is on. Plain
// X11 without Qt: the app's grab and the test clients that hold the key first share it.
class X11HotKey {
public:
    // The key on this connection's keyboard; nothing when the server has no keyboard extension or no such key.
    static std::optional<X11HotKey> find(xcb_connection_t* connection);

    // Grabs every form of the key on the first screen's root window; false, holding none of them, when another
    // client holds one (the server refuses it). Waits for the server's answers.
    bool grab();
    // Lets go of every form of the key. Waits until the server has.
    void ungrab();
    // The event is a press of the grabbed key on the root window with exactly its modifiers, whatever Lock and
    // NumLock.
    bool isPress(const void* xcbEvent) const;

private:
    X11HotKey(xcb_connection_t* connection, std::uint32_t root, std::uint8_t keycode, std::uint16_t modifiers,
              std::uint16_t numLock);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint8_t keycode_;
    std::uint16_t modifiers_;
    std::uint16_t numLock_;
};
