/*
 * Finds, grabs and recognises one global hot key over a plain X connection. The key code and
 * modifier bits are looked up once, in find(), and kept, so a later change of the keyboard mapping
 * takes a new find() to be seen. grab() and ungrab() work through the same four lock-key forms,
 * and isPress() strips those lock bits again before it compares. The object borrows the
 * connection, which must outlive its use, and has no destructor that lets go of the key: that is
 * left to ungrab() or the end of the connection.
 */
#include "menubar/X11HotKey.h"

#include "menubar/XcbReply.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>

namespace {

// Where the server maps no key to one of them, the usual places.
constexpr std::uint16_t usualAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t usualNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t usualSuper = XCB_MOD_MASK_4;

struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};

// Zero means not found while the mapping is read; modifierMasks() fills such gaps before it
// returns.
struct Masks {
    std::uint16_t alt = 0;
    std::uint16_t super = 0;
    std::uint16_t numLock = 0;
};

// Which modifier each of Alt, Super and NumLock is: the first modifier whose keys type its key symbols.
Masks modifierMasks(xcb_connection_t* connection, xkb_keymap* keymap)
{
    Masks masks;
    const quorvello::XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (mapping) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i) {
                // The table has one row per modifier, in the order Shift, Lock, Control, Mod1 to
                // Mod5. With 4 keys per modifier, Mod2 is row 4, entries 16 to 19, and its bit is
                // 1 << 4, or 16.
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                const xkb_keysym_t* symbols = nullptr;
                // Unused slots of a row hold key code 0 and are skipped. The symbols are those of
                // the first layout without Shift.
                const int count = keycode ? xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &symbols) : 0;
                const auto bit = static_cast<std::uint16_t>(1U << modifier);
                for (int s = 0; s < count; ++s) {
                    switch (symbols[s]) {
                    case XKB_KEY_Alt_L:
                    case XKB_KEY_Alt_R:
                    // Meta counts as Alt.
                    case XKB_KEY_Meta_L:
                    case XKB_KEY_Meta_R:
                        masks.alt |= bit;
                        break;
                    case XKB_KEY_Super_L:
                    case XKB_KEY_Super_R:
                        masks.super |= bit;
                        break;
                    case XKB_KEY_Num_Lock:
                        masks.numLock |= bit;
                        break;
                    default:
                        break;
                    }
                }
            }
    }
    // Only the lowest bit found is kept, since a grab needs all its modifiers held: Alt keys on
    // both Mod1 and Mod4 give 0x48, and 0x48 & -0x48 is 0x08, Mod1. Where nothing was found, or
    // the server sent no mapping, the usual place stands in.
    masks.alt = masks.alt ? static_cast<std::uint16_t>(masks.alt & -masks.alt) : usualAlt;
    masks.super = masks.super ? static_cast<std::uint16_t>(masks.super & -masks.super) : usualSuper;
    masks.numLock = masks.numLock ? static_cast<std::uint16_t>(masks.numLock & -masks.numLock) : usualNumLock;
    return masks;
}

} // namespace

std::optional<X11HotKey> X11HotKey::find(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    // The extension has to be set up on the connection before the xkbcommon calls below can ask it
    // for the keyboard and its keymap.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return std::nullopt;
    const std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (!context || device < 0)
        return std::nullopt;
    const std::unique_ptr<xkb_keymap, KeymapFree> keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return std::nullopt;
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap.get(), "AC01");
    // Key codes in the core protocol are one byte, so a larger one could not be grabbed and would
    // be cut short by the cast below.
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255)
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const Masks masks = modifierMasks(connection, keymap.get());
    // With Alt on Mod1 and Super on Mod4 the modifiers are 4 | 8 | 64, or 76.
    return X11HotKey(connection, screen->root, static_cast<std::uint8_t>(keycode),
                     static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | masks.alt | masks.super), masks.numLock);
}

X11HotKey::X11HotKey(xcb_connection_t* connection, std::uint32_t root, std::uint8_t keycode,
                     std::uint16_t modifiers, std::uint16_t numLock)
    : connection_(connection), root_(root), keycode_(keycode), modifiers_(modifiers), numLock_(numLock)
{
}

namespace {

// The modifiers alone, with Lock, with NumLock and with both: for modifiers 76 and NumLock 16
// these are 76, 78, 92 and 94.
std::array<std::uint16_t, 4> forms(std::uint16_t modifiers, std::uint16_t numLock)
{
    const auto with = [modifiers](unsigned extra) { return static_cast<std::uint16_t>(modifiers | extra); };
    return {with(0), with(XCB_MOD_MASK_LOCK), with(numLock), with(XCB_MOD_MASK_LOCK | numLock)};
}

} // namespace

bool X11HotKey::grab()
{
    const auto all = forms(modifiers_, numLock_);
    std::array<xcb_void_cookie_t, all.size()> cookies{};
    // All four requests are sent before any is checked. The 0 for owner events has presses
    // reported on the root even while a window of this client has the focus, which isPress()
    // relies on; the asynchronous modes keep keyboard and pointer events flowing during the grab.
    for (std::size_t i = 0; i < all.size(); ++i)
        cookies[i] = xcb_grab_key_checked(connection_, 0, root_, all[i], keycode_, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    bool granted = true;
    // Each cookie is checked even after a refusal, so that no error is left unread on the
    // connection.
    for (const xcb_void_cookie_t cookie : cookies)
        if (const quorvello::XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
            error)
            granted = false;
    // A partial grab would make the key work in some lock states and not in others, so the forms
    // that were granted are given back.
    if (!granted)
        ungrab();
    return granted;
}

// Ungrabbing a form this client does not hold leaves another client's grab of it alone. The last request is checked,
// so that the server has let go of every form once this returns: a grab by another client that follows finds the key
// free, whichever connection the server reads first.
void X11HotKey::ungrab()
{
    const auto all = forms(modifiers_, numLock_);
    // Stops one short: the last form goes out as the checked request below, whose answer comes
    // only after the server has handled those before it.
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        xcb_ungrab_key(connection_, keycode_, root_, all[i]);
    const quorvello::XcbReply<xcb_generic_error_t> ignored(
        xcb_request_check(connection_, xcb_ungrab_key_checked(connection_, keycode_, root_, all.back())));
}

bool X11HotKey::isPress(const void* xcbEvent) const
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit of the type only marks an event sent by another client, so it is masked off
    // before the comparison.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    // The event may be read as a key press only now that its type is known.
    const auto* press = static_cast<const xcb_key_press_event_t*>(xcbEvent);
    const auto ignored = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock_);
    // The state also holds mouse buttons and the keyboard group, which are left out here so that a
    // held button or a second layout does not block the key.
    const auto relevant = static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                                     | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4
                                                     | XCB_MOD_MASK_5);
    // A grab reports its presses on the window it was made on; a press typed into a window of this client is no
    // press of the hot key.
    return press->event == root_ && press->detail == keycode_ && (press->state & relevant & ~ignored) == modifiers_;
}
