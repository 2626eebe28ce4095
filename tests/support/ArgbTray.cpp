// A small XEmbed system tray on the display DISPLAY names, of the kind compositing panels are: it offers its icons a
// 32-bit visual with alpha (_NET_SYSTEM_TRAY_VISUAL), so that their windows are translucent and the tray lays them
// over its own colour. It shows as a strip at the top right of the screen, `height` lines high, in the colour given
// (RRGGBB), with the icons side by side, a few lines of its colour round each. It runs until it is killed; its icons
// go back to the screen's root then, as with any tray that ends. A hung one takes the tray's selection and shows, but
// never takes an icon in, as a panel that stopped answering.
//
//   quorvello-argb-tray RRGGBB [height [hung]]
#include "support/XcbAtom.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Round each icon, in lines of the tray's colour.
constexpr int margin = 3;
// The tray's opcode that asks for an icon to be docked, and XEmbed's message that tells the icon it is embedded.
constexpr std::uint32_t requestDock = 0;
constexpr std::uint32_t embeddedNotify = 0;

using quorvello::testing::atom;
using quorvello::XcbReply;

// The screen's true-colour visual of 32 bits: red, green and blue with alpha in the bits left.
const xcb_visualtype_t* argbVisual(const xcb_screen_t& screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return visuals.data;
    }
    return nullptr;
}

class Tray {
public:
    Tray(xcb_connection_t* connection, std::uint32_t colour, int height, bool hung)
        : connection_(connection), screen_(*xcb_setup_roots_iterator(xcb_get_setup(connection)).data),
          height_(height), icon_(height - 2 * margin), hung_(hung)
    {
        selection_ = atom(connection_, "_NET_SYSTEM_TRAY_S0");
        opcode_ = atom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
        xembed_ = atom(connection_, "_XEMBED");
        window_ = xcb_generate_id(connection_);
        // The screen's default visual holds the colour as red, green and blue in its low 24 bits.
        const std::uint32_t values[] = {colour, 1,
                                        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_.root, 0, 0,
                          static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const xcb_visualtype_t* visual = argbVisual(screen_);
        const xcb_visualid_t visualId = visual ? visual->visual_id : screen_.root_visual;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom(connection_, "_NET_SYSTEM_TRAY_VISUAL"),
                            XCB_ATOM_VISUALID, 32, 1, &visualId);
        const std::uint32_t horizontal = 0;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            atom(connection_, "_NET_SYSTEM_TRAY_ORIENTATION"), XCB_ATOM_CARDINAL, 32, 1, &horizontal);
        place();
        xcb_map_window(connection_, window_);
        // The tray's manager: the selection's owner, announced to the icons that wait for one.
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen_.root;
        manager.type = atom(connection_, "MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection_;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, screen_.root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);
    }

    void take(const xcb_generic_event_t& event)
    {
        switch (event.response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (message.type == opcode_ && message.data.data32[1] == requestDock && !hung_)
                dock(message.data.data32[2]);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            undock(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (moved.parent != window_)
                undock(moved.window);
            break;
        }
        default:
            break;
        }
        xcb_flush(connection_);
    }

private:
    void dock(xcb_window_t icon)
    {
        if (std::ranges::find(icons_, icon) != icons_.end())
            return;
        icons_.push_back(icon);
        // Kept by the display when the tray ends: its icons go back to the root rather than with the tray.
        xcb_change_save_set(connection_, XCB_SET_MODE_INSERT, icon);
        const std::uint32_t size[] = {static_cast<std::uint32_t>(icon_), static_cast<std::uint32_t>(icon_)};
        xcb_configure_window(connection_, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_reparent_window(connection_, icon, window_, 0, 0);
        place();
        xcb_client_message_event_t embedded{};
        embedded.response_type = XCB_CLIENT_MESSAGE;
        embedded.format = 32;
        embedded.window = icon;
        embedded.type = xembed_;
        embedded.data.data32[0] = XCB_CURRENT_TIME;
        embedded.data.data32[1] = embeddedNotify;
        embedded.data.data32[3] = window_;
        xcb_send_event(connection_, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&embedded));
        xcb_map_window(connection_, icon);
    }

    void undock(xcb_window_t icon)
    {
        if (std::erase(icons_, icon) > 0)
            place();
    }

    // The tray as wide as its icons with their margins, at the screen's top right; each icon in its place.
    void place()
    {
        const int slot = icon_ + 2 * margin;
        const int width = std::max(height_, slot * static_cast<int>(icons_.size()));
        const std::uint32_t geometry[] = {static_cast<std::uint32_t>(screen_.width_in_pixels - width), 0,
                                          static_cast<std::uint32_t>(width)};
        xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH,
                             geometry);
        for (std::size_t i = 0; i < icons_.size(); ++i) {
            const std::uint32_t at[] = {static_cast<std::uint32_t>(static_cast<int>(i) * slot + margin),
                                        static_cast<std::uint32_t>(margin)};
            xcb_configure_window(connection_, icons_[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        }
    }

    xcb_connection_t* connection_;
    const xcb_screen_t& screen_;
    int height_;
    int icon_;
    bool hung_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    xcb_atom_t xembed_ = XCB_ATOM_NONE;
    xcb_window_t window_ = XCB_NONE;
    std::vector<xcb_window_t> icons_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: quorvello-argb-tray RRGGBB [height [hung]]\n", stderr);
        return 2;
    }
    const auto colour = static_cast<std::uint32_t>(std::stoul(argv[1], nullptr, 16));
    const int height = argc > 2 ? std::stoi(argv[2]) : 28;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("quorvello-argb-tray: no display\n", stderr);
        return 1;
    }
    Tray tray(connection, colour, height, argc > 3 && std::string_view(argv[3]) == "hung");
    while (const XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(connection)})
        tray.take(*event);
    xcb_disconnect(connection);
    return 0;
}
