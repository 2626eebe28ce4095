/*
 * Puts a window manager, a real panel or a bare dock window on a test's virtual screen, and reads
 * and writes the root window properties they share. The constructors hold the test back until the
 * display shows the result, or record a failed expectation. A window manager has to run before the
 * panel starts, because the panel's constructor looks once for a work area and only then waits for
 * its own lines to leave it. Reading and writing the root use a connection per call, while the
 * dock window keeps one for its whole life.
 */
#include "Openbox.h"

#include "support/Eventually.h"
#include "support/XcbAtom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

// The root's property, its 32-bit values; none where it has none.
std::vector<std::uint32_t> rootProperty(const std::string& display, std::string_view name)
{
    const XcbConnection connection = connectTo(display);
    if (!connection)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    // The length 64 counts 32-bit units, so at most 64 values come back.
    const auto property = xcbAnswer(xcb_get_property_reply, connection.get(),
                                    xcb_get_property(connection.get(), 0, root, atom(connection.get(), name),
                                                     XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
    // A property the root lacks still gets a reply, with format 0, so this check covers absence as
    // well as values of another width.
    if (!property || property->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // The length is in bytes: 16 bytes make 4 values. They are copied out because the reply frees
    // its memory on return.
    return {values, values + xcb_get_property_value_length(property.get()) / 4};
}

// lxpanel's configuration for LxPanel: a solid colour (its tint at full alpha), a dock with a strut, a clock at the
// right end after a space that takes the rest.
std::string configuration(const QColor& colour, int height)
{
    return "Global {\n  edge=top\n  align=left\n  margin=0\n  widthtype=percent\n  width=100\n  height="
        + std::to_string(height) + "\n  transparent=1\n  tintcolor=" + colour.name().toStdString()
        + "\n  alpha=255\n  setdocktype=1\n  setpartialstrut=1\n  autohide=0\n  heightwhenhidden=0\n"
          "  usefontcolor=1\n  fontcolor=#000000\n  background=0\n}\n"
          "Plugin {\n  type=space\n  expand=1\n}\n"
          "Plugin {\n  type=dclock\n  Config {\n    ClockFmt=%R\n  }\n}\n";
}

} // namespace

Openbox::Openbox(const VirtualScreen& screen)
    : process_(std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}))
{
    EXPECT_TRUE(eventually([&] { return !rootProperty(screen.display(), "_NET_SUPPORTING_WM_CHECK").empty(); }, 30s))
        << "openbox runs";
}

std::optional<QRect> Openbox::workArea(const std::string& display)
{
    const auto area = rootProperty(display, "_NET_WORKAREA");
    // The property holds four numbers per desktop; only the first desktop's are used.
    if (area.size() < 4)
        return std::nullopt;
    // The cast undoes the wrap of a negative number: 4294967286 reads back as -10.
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

void Openbox::tellWorkArea(const std::string& display, const QRect& area)
{
    const XcbConnection connection = connectTo(display);
    ASSERT_TRUE(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y()),
                                    static_cast<std::uint32_t>(area.width()), static_cast<std::uint32_t>(area.height())};
    // Checking the request waits for the server's answer, so the property is in place on return; a
    // null error means it was accepted.
    const XcbReply<xcb_generic_error_t> refused(xcb_request_check(
        connection.get(), xcb_change_property_checked(connection.get(), XCB_PROP_MODE_REPLACE, root,
                                                      atom(connection.get(), "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32,
                                                      4, values)));
    EXPECT_FALSE(refused) << "the work area told";
}

LxPanel::LxPanel(const VirtualScreen& screen, const QColor& colour, int height)
    : area_(0, 0, screen.screenshot().width(), height)
{
    const auto panels = folder_ / "lxpanel/test/panels";
    std::filesystem::create_directories(panels);
    writeText(panels / "panel", configuration(colour, height));
    // Set before the child starts, which inherits it, and put back when the constructor ends. The
    // "test" in the folder's path has to match the profile named below.
    const ScopedEnv configured("XDG_CONFIG_HOME", folder_.path().string());
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/lxpanel", "--profile", "test"});
    // Without a work area to watch, only the colour is waited for; otherwise the wait could never
    // end well.
    const bool managed = Openbox::workArea(screen.display()).has_value();
    EXPECT_TRUE(eventually(
        [&] {
            const auto work = Openbox::workArea(screen.display());
            return screen.screenshot().pixelColor(area_.center()) == colour
                && (!managed || (work && work->top() == height));
        },
        30s))
        << "lxpanel runs";
}

// The server destroys a client's windows when its connection closes, so holding the connection as
// a member is what keeps the window up.
Dock::Dock(const std::string& display, const QRect& rect, Edge edge, Mark mark)
    : area_(rect), connection_(connectTo(display))
{
    xcb_connection_t* c = connection_.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // A mid grey on the screen's true-colour visual.
    const std::uint32_t grey = 0x808080;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(rect.x()),
                      static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &grey);
    if (mark == Mark::dock) {
        const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &dock);
    } else {
        // Left, right, top, bottom: the lines it keeps at its edge.
        std::uint32_t strut[4] = {};
        // The enum's order is the strut's order, so reordering Edge would reserve the wrong side.
        // A 40 by 800 rectangle at the left gives 40, 0, 0, 0.
        const int edgeIndex = static_cast<int>(edge);
        strut[edgeIndex] = static_cast<std::uint32_t>(edge == Edge::left || edge == Edge::right ? rect.width()
                                                                                                  : rect.height());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut);
    }
    // Mapped after the properties are set, so that whoever looks at the window when it appears
    // already finds its mark.
    xcb_map_window(c, window);
    // The answer itself is unused: the server handles a connection's requests in order, so a reply
    // means the window was created and mapped before it.
    const XcbReply<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(synced) << "the dock shows";
}

} // namespace quorvello::testing
