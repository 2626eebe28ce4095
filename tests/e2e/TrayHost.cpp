/*
 * Runs system tray programs on the virtual screen and reads back, over XCB, which windows the
 * display holds and how they lie. Whether a tray runs is judged by the owner of the tray
 * selection, which a host waits on before its start, after it and at its end. appWindows() is the
 * base of the window searches: popover() and strip() pick from its list by size and place, and
 * allItsOwn() takes one entry and checks the stacking above it. The picture functions work on
 * screenshots alone. A cover keeps one connection for its whole life, while the other functions
 * open one for each call.
 */
#include "TrayHost.h"

#include "support/ChildProcess.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/XcbAtom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

// The window that manages the system tray: the owner of the selection that tray icons look for; none while no tray
// runs.
xcb_window_t trayManager(xcb_connection_t* connection)
{
    const auto owner = xcbAnswer(xcb_get_selection_owner_reply, connection,
                                 xcb_get_selection_owner(connection, atom(connection, "_NET_SYSTEM_TRAY_S0")));
    // A request that got no reply reads the same as a selection without an owner, so callers have
    // one value to test for.
    return owner ? owner->owner : xcb_window_t{XCB_NONE};
}

// The colour most of the pixels in the box have, of those not of the tray's colour.
QColor mostBesides(const QImage& picture, const QRect& box, const QColor& tray)
{
    // Counted by exact value: two shades that differ by one step are two entries, so a smooth edge
    // does not add to the flat colour beside it.
    std::map<QRgb, int> seen;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (picture.pixelColor(x, y) != tray)
                ++seen[picture.pixel(x, y)];
    // The invalid colour means that the box holds nothing but the tray's colour; shownIcon() tells
    // blank rows by it.
    if (seen.empty())
        return {};
    // Compares the counts, not the colours. On a tie the lowest colour value wins, since the map
    // is sorted and the first of equal maxima is taken.
    return QColor::fromRgb(std::ranges::max_element(seen, {}, &std::pair<const QRgb, int>::second)->first);
}

// tint2's configuration for startTint2().
std::string tint2Configuration(const QColor& colour, int height, bool tray)
{
    // In the form #rrggbb. Background and border both get it at full opacity, so the panel is one
    // flat colour.
    const std::string background = colour.name().toStdString();
    // The tray's panel shrinks to its icons and sits at the right end; the one without a tray lies
    // centred along the top.
    const std::string place = tray ? "panel_position = top right horizontal\npanel_shrink = 1\n"
                                   : "panel_position = top center horizontal\n";
    // The one item shown is the system tray (S) or the clock (C). A panel with C alone takes no
    // tray selection, so it can run beside a tray host. The paddings and margins of 0 leave no gap
    // between the panel and the screen's edge.
    return "rounded = 0\nborder_width = 0\nbackground_color = " + background + " 100\nborder_color = " + background
        + " 100\n\npanel_items = " + (tray ? "S" : "C") + "\npanel_size = 100% " + std::to_string(height) + "\n"
        + place
        + "panel_margin = 0 0\npanel_padding = 0 0 0\npanel_background_id = 1\npanel_layer = top\n"
          "panel_dock = 0\nwm_menu = 0\nstrut_policy = none\npanel_monitor = all\n\nsystray_padding = 0 0 0\n"
          "systray_background_id = 1\nsystray_icon_size = 0\nclock_background_id = 1\n";
}

// What a window manager publishes and tint2 waits for before it shows: one desktop, the current one the first. Kept
// by the display, which never starts over (its last client gone) while the test runs.
void publishDesktops(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const auto& [name, value] : {std::pair{"_NET_NUMBER_OF_DESKTOPS", std::uint32_t{1}},
                                      std::pair{"_NET_CURRENT_DESKTOP", std::uint32_t{0}}}) {
        // The checked request waits for the display's answer, so each property is in place before
        // the next step and before the connection closes.
        const XcbReply<xcb_generic_error_t> refused(
            xcb_request_check(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root,
                                                                      atom(connection, name), XCB_ATOM_CARDINAL, 32, 1,
                                                                      &value)));
        EXPECT_FALSE(refused) << name << " was not set";
    }
    xcb_disconnect(connection);
}

// Makes the command for the kinds other than tint2, which the constructor starts through
// startTint2(), as that one needs a configuration file first.
std::vector<std::string> hostCommand(TrayHost::Kind kind, const std::string& tint, const QColor& colour, int height)
{
    if (kind == TrayHost::Kind::trayer)
        return {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                std::to_string(height), "--transparent", "true", "--alpha", "0", "--tint", tint};
    // The colour goes without its leading #: name() gives "#dcdad5", and mid(1) leaves "dcdad5".
    std::vector<std::string> command{argbTray(), colour.name().mid(1).toStdString(), std::to_string(height)};
    // The same program as the plain kind, told apart by one more argument after the height.
    if (kind == TrayHost::Kind::hung)
        command.emplace_back("hung");
    return command;
}

} // namespace

// The tint is read as hexadecimal, with or without 0x: "0xDCDAD5" gives red 220, green 218 and
// blue 213. Text that does not start with a hexadecimal number makes std::stoul throw, and the
// host is not made.
TrayHost::TrayHost(const VirtualScreen& screen, const std::string& tint, int height, Kind kind)
    : display_(screen.display()), colour_(QColor::fromRgb(std::stoul(tint, nullptr, 16))), height_(height)
{
    // Must come before the start: with an earlier host still owning the selection, the wait at the
    // end would be met at once by that one, and the test would go on before its own host was
    // ready.
    EXPECT_TRUE(eventually([&] { return !runs(display_); })) << "the tray host before is gone";
    if (kind == Kind::tint2) {
        // The folder is a member because the configuration lies in it: it has to be there when the
        // started program gets round to reading it, which is after startTint2() returns.
        folder_.emplace("quorvello-tint2");
        process_ = startTint2(display_, *folder_, colour_, height, true);
    } else {
        process_ = std::make_unique<ChildProcess>(hostCommand(kind, tint, colour_, height));
    }
    // The process exists before it has taken the selection; an app started in between would find
    // no tray.
    EXPECT_TRUE(eventually([&] { return runs(display_); })) << "the tray host runs";
}

TrayHost::~TrayHost()
{
    // The process has to go first, since the wait below is for the selection it owns. Waiting here
    // lets what follows in the test rely on there being no tray.
    process_.reset();
    EXPECT_TRUE(eventually([&] { return !runs(display_); })) << "the tray host is gone";
}

void TrayHost::tellColours(const QColor& normal) const
{
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    const xcb_window_t manager = trayManager(connection);
    // The property is set on the tray's own window, so a tray has to be running when this is
    // called.
    EXPECT_NE(manager, XCB_NONE);
    // The ordinary, the error, the warning and the success colour, each red, green and blue from 0 to 65535.
    std::vector<std::uint32_t> colours;
    // Flattened in the order the colours are listed, three channels each, which makes 12 values.
    for (const QColor& colour : {normal, QColor(Qt::red), QColor(0xFF, 0x80, 0x00), QColor(Qt::darkGreen)})
        for (const int channel : {colour.red(), colour.green(), colour.blue()})
            colours.push_back(static_cast<std::uint32_t>(channel) * 257);
    // Checked, so that the display has taken it in before the connection closes: a display that sees a connection
    // gone may drop what it has not read of it yet.
    const XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(connection,
                          xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, manager,
                                                      atom(connection, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL,
                                                      32, static_cast<std::uint32_t>(colours.size()), colours.data())));
    EXPECT_FALSE(refused) << "the tray's colours were not set";
    xcb_disconnect(connection);
}

QRect TrayHost::area(const QImage& picture, const QColor& background) const
{
    // Walks the top row from the right edge until it meets the background. In a picture 1280 wide
    // with a tray of 60, it stops at 1220 and gives x 1220, width 60. The tray must touch the top
    // right corner, and a background-coloured pixel in its top row would end the walk early. With
    // background in the corner itself, the width is 0.
    int left = picture.width();
    while (left > 0 && picture.pixelColor(left - 1, 0) != background)
        --left;
    return QRect(left, 0, picture.width() - left, height_);
}

QImage TrayHost::composited() const
{
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    // Stays a null image when there is no tray, no icon in it, or an icon whose picture is not 32
    // bits deep; callers can test for that with isNull().
    QImage shown;
    const auto tree = xcbAnswer(xcb_query_tree_reply, connection, xcb_query_tree(connection, trayManager(connection)));
    if (tree && xcb_query_tree_children_length(tree.get()) > 0) {
        // The lowest child of the tray's window is taken for the icon, so this suits a tray that
        // holds one icon directly.
        const xcb_window_t icon = xcb_query_tree_children(tree.get())[0];
        const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection, xcb_get_geometry(connection, icon));
        const auto image = geometry ? xcbAnswer(xcb_get_image_reply, connection,
                                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, icon, 0, 0,
                                                              geometry->width, geometry->height, ~0U))
                                    : nullptr;
        if (image && image->depth == 32) {
            // Premultiplied, as pictures with alpha are on X: what shows is the pixel plus the tray's colour as much
            // as the pixel lets it through.
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
            shown = QImage(geometry->width, geometry->height, QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // At 32 bits a pixel the rows have no padding, so the index is simply row
                    // times width plus column.
                    const QRgb pixel = pixels[y * shown.width() + x];
                    // With alpha 128, a drawn red of 100 over a tray red of 220 gives 100 + 220 *
                    // 127 / 255 = 100 + 109 = 209. At alpha 255 the tray adds nothing, at 0 it
                    // shows in full. The drawn part is not multiplied by alpha again, as it
                    // already is.
                    const auto over = [&](int drawn, int tray) { return drawn + tray * (255 - qAlpha(pixel)) / 255; };
                    shown.setPixel(x, y, qRgb(over(qRed(pixel), colour_.red()), over(qGreen(pixel), colour_.green()),
                                              over(qBlue(pixel), colour_.blue())));
                }
        }
    }
    xcb_disconnect(connection);
    return shown;
}

bool TrayHost::runs(const std::string& display)
{
    // Static, with a connection of its own, so it can be asked before a host exists and after its
    // process has ended.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool owned = trayManager(connection) != XCB_NONE;
    xcb_disconnect(connection);
    return owned;
}

std::unique_ptr<ChildProcess> startTint2(const std::string& display, const TempDir& folder, const QColor& colour,
                                         int height, bool tray)
{
    // The file and the desktops both have to be in place before the process starts, since it looks
    // for them as it comes up. The caller owns the folder and must keep it at least until the
    // program has read the file.
    writeText(folder / "tint2rc", tint2Configuration(colour, height, tray));
    publishDesktops(display);
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/tint2", "-c", (folder / "tint2rc").string()});
}

InTray startInTray(const VirtualScreen& screen, const InstalledApp& installed, int trayHeight)
{
    // Taken before the app starts, so that whatever differs later is the app's doing.
    const QImage empty = screen.still();
    InTray started{installed.startActive(), {}};
    if (!eventually([&] {
            started.icon = changed(empty, screen.screenshot());
            // The whole change has to lie within the tray's rows: with a height of 24, a box
            // ending at row 23 passes and one ending at row 24 does not. So something the app
            // shows lower down is not taken for the icon.
            return started.icon.isValid() && started.icon.bottom() < trayHeight;
        }))
        started.icon = QRect();
    return started;
}

QRect changed(const QImage& before, const QImage& after)
{
    // Grows from a null box, which a union ignores, to the smallest one round all differing
    // pixels: differences at 3,4 and 10,6 give x 3, y 4, width 8, height 3. Equal pictures leave
    // it null. The second picture must be at least as large as the first, whose size sets the
    // loops.
    QRect found;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

ShownIcon shownIcon(const QImage& picture, const QRect& box)
{
    const QColor tray = Contrast::dominant(picture, box);
    int bottom = box.bottom();
    // Climbs over blank rows to the lowest one with something drawn in it, so the base is found
    // whatever space the tray leaves below the icon.
    while (bottom > box.top() && !mostBesides(picture, QRect(box.left(), bottom, box.width(), 1), tray).isValid())
        --bottom;
    // The base is the lowest drawn row and the one above it; the rest is what lies higher. In a
    // box from row 0 with row 20 the lowest drawn, the base is rows 19 and 20 and the rest rows 0
    // to 18.
    const int baseTop = bottom - 1;
    return {tray, mostBesides(picture, QRect(box.left(), box.top(), box.width(), baseTop - box.top()), tray),
            mostBesides(picture, QRect(box.left(), baseTop, box.width(), 2), tray)};
}

Cover::Cover(const std::string& display, const QRect& rect, bool managed)
    : connection_(xcb_connect(display.c_str(), nullptr))
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // In the order of the mask's bits, as the protocol demands: back pixel, then
    // override-redirect. An unmanaged cover sets the latter to 1, so a window manager neither
    // frames nor places it; allItsOwn() also passes over such a window.
    const std::uint32_t values[] = {screen->black_pixel, managed ? 0U : 1U};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(rect.x()),
                      static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

Cover::~Cover()
{
    // Closing the connection makes the display destroy the window made through it, so there is no
    // separate destroy.
    xcb_disconnect(connection_);
}

void Cover::moveTo(const QPoint& corner)
{
    // A negative coordinate wraps round in the unsigned value, and the display reads it back as
    // signed, so a corner off the left or top edge works.
    const std::uint32_t at[] = {static_cast<std::uint32_t>(corner.x()), static_cast<std::uint32_t>(corner.y())};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(connection_);
}

void Cover::raise()
{
    // Checked, so the display has dealt with the request on return, and a look at the stacking
    // afterwards is not ahead of it. With a window manager, the request is passed on to that one
    // to carry out.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const XcbReply<xcb_generic_error_t> refused(xcb_request_check(
        connection_, xcb_configure_window_checked(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above)));
    EXPECT_FALSE(refused) << "the cover was not raised";
}

void Cover::comeBack()
{
    // Shows the same window that go() hid, with its id and size kept.
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

void Cover::maximise()
{
    // Sent to the root window, where window managers listen for such requests. It is only a
    // request: without a window manager nothing changes, and with one the change comes some time
    // after this returns, so callers have to wait for it.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = atom(connection_, "_NET_WM_STATE");
    // Add both, told by an application.
    message.data.data32[0] = 1;
    message.data.data32[1] = atom(connection_, "_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[2] = atom(connection_, "_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[3] = 1;
    // The two masks are those a window manager selects on the root, and so decide who receives the
    // message.
    xcb_send_event(connection_, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

xcb_window_t Cover::topLevel() const
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Climbs parent by parent until the next one is the root. Unframed, the window itself is the
    // answer; in a window manager's frame it is the outermost frame. It is asked afresh each time
    // because framing happens after the window is mapped. If a query fails, the last window
    // reached is returned.
    xcb_window_t holder = window_;
    for (;;) {
        const auto tree = xcbAnswer(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, holder));
        if (!tree || tree->parent == root || tree->parent == XCB_NONE)
            return holder;
        holder = tree->parent;
    }
}

QRect Cover::onScreen() const
{
    // The geometry is relative to the parent, which for a top-level window is the root, so these
    // are screen coordinates. They are the frame's, so the top is that of the title bar, if there
    // is one.
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection_, xcb_get_geometry(connection_, topLevel()));
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

void Cover::go()
{
    // Hidden but not destroyed, so that comeBack() can map it again.
    xcb_unmap_window(connection_, window_);
    xcb_flush(connection_);
}

namespace {

// The window's children, bottom first.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t parent)
{
    const auto tree = xcbAnswer(xcb_query_tree_reply, connection, xcb_query_tree(connection, parent));
    if (!tree)
        return {};
    const xcb_window_t* windows = xcb_query_tree_children(tree.get());
    // Copied out, because the list lies inside the reply, which is freed on return.
    return {windows, windows + xcb_query_tree_children_length(tree.get())};
}

// The window and those within it, `depth` levels down.
std::vector<xcb_window_t> within(xcb_connection_t* connection, xcb_window_t window, int depth)
{
    // Parents come before what they hold. Depth 0 gives the window alone, 2 adds its children and
    // their children.
    std::vector<xcb_window_t> found{window};
    if (depth > 0)
        for (const xcb_window_t child : childrenOf(connection, window))
            std::ranges::copy(within(connection, child, depth - 1), std::back_inserter(found));
    return found;
}

// Whether a window within the root's child is a client a window manager manages (one with WM_STATE): the child is then
// the window manager's frame round it, which some window managers make bypass themselves.
bool framesAClient(xcb_connection_t* connection, xcb_window_t topLevel)
{
    const xcb_atom_t state = atom(connection, "WM_STATE");
    return std::ranges::any_of(within(connection, topLevel, 3), [&](xcb_window_t window) {
        // Asks for a length of 0: the type alone tells whether the property exists, so no contents
        // are fetched.
        const auto property = xcbAnswer(xcb_get_property_reply, connection,
                                        xcb_get_property(connection, 0, window, state, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        // The top-level window itself does not count: one that carries the state is a client
        // without a frame, not a frame.
        return window != topLevel && property && property->type != XCB_ATOM_NONE;
    });
}

// Where a window shows on the screen, while it is viewable.
std::optional<QRect> viewable(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    const auto attributes =
        xcbAnswer(xcb_get_window_attributes_reply, connection, xcb_get_window_attributes(connection, window));
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection, xcb_get_geometry(connection, window));
    // The geometry's own position is relative to the parent, so the corner is translated to the
    // root's: a client at 1,20 in a frame at 100,100 shows at 101,120. Windows may vanish between
    // the requests, and any answer missing means none.
    const auto at = xcbAnswer(xcb_translate_coordinates_reply, connection,
                              xcb_translate_coordinates(connection, window, root, 0, 0));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

// The bytes of a window's property of the type, its first 256 at most; none where it has no such property.
std::string propertyBytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length is in units of four bytes, so 64 of them make the 256.
    const auto held = xcbAnswer(xcb_get_property_reply, connection,
                                xcb_get_property(connection, 0, window, property, type, 0, 64));
    if (!held)
        return {};
    // Built from pointer and length, so zero bytes within the value are kept; the class compared
    // in trayIcons() contains two.
    return {static_cast<const char*>(xcb_get_property_value(held.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(held.get()))};
}

} // namespace

std::vector<AppWindow> appWindows(const std::string& display)
{
    const XcbConnection connection = connectTo(display);
    std::vector<AppWindow> found;
    if (!connection)
        return found;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto named = [c](xcb_window_t window) {
        return propertyBytes(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) == "Quorvello";
    };
    // The root's children and, within a window manager's frames, what they hold.
    for (const xcb_window_t topLevel : childrenOf(c, root)) {
        for (const xcb_window_t window : within(c, topLevel, 2))
            if (const auto rect = viewable(c, root, window); rect && named(window))
                found.push_back({*rect, window, topLevel});
    }
    return found;
}

bool allItsOwn(const std::string& display, const AppWindow& shown)
{
    const XcbConnection connection = connectTo(display);
    if (!connection)
        return false;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Bottom first: those after the window's own lie above it.
    bool above = false;
    for (const xcb_window_t window : childrenOf(c, root)) {
        // Only the stacking among the root's children matters, so the frame is looked for, not the
        // window inside it.
        if (window == shown.topLevel) {
            above = true;
            continue;
        }
        if (!above)
            continue;
        const auto attributes = xcbAnswer(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
        const auto geometry = xcbAnswer(xcb_get_geometry_reply, c, xcb_get_geometry(c, window));
        // A window above counts when it is viewable, overlaps, and is an ordinary one or a frame
        // round a client. Other windows that bypass the window manager are passed over, even where
        // they overlap. This goes by windows, not pixels, and by the box noted when the window was
        // found.
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && QRect(geometry->x, geometry->y, geometry->width, geometry->height).intersects(shown.rect)
            && (!attributes->override_redirect || framesAClient(c, window)))
            return false;
    }
    // False when the window is no longer among the root's children, so one that has gone since it
    // was found does not pass.
    return above;
}

std::optional<AppWindow> popover(const std::string& display, int scale)
{
    for (const AppWindow& window : appWindows(display))
        if (window.rect.width() == 320 * scale)
            return window;
    return std::nullopt;
}

std::vector<AppWindow> trayIcons(const std::string& display)
{
    const XcbConnection connection = connectTo(display);
    std::vector<AppWindow> found;
    if (!connection)
        return found;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::vector<AppWindow> own = appWindows(display);
    const auto ours = [&](xcb_window_t window) {
        return std::ranges::any_of(own, [window](const AppWindow& app) { return app.window == window; });
    };
    // Its class, as Qt names every top-level window of the app: the instance's name and the class's.
    const auto named = [c](xcb_window_t window) {
        // The length is given because the text holds zero bytes: twice nine letters and a zero
        // make 20. Without it, the comparison would end at the first zero.
        return propertyBytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)
            == std::string_view("Quorvello\0Quorvello\0", 20);
    };
    // The windows inside each top-level one other than the app's own, as deep as trays nest their icons.
    for (const xcb_window_t topLevel : childrenOf(c, root)) {
        if (ours(topLevel))
            continue;
        for (const xcb_window_t window : within(c, topLevel, 8))
            if (const auto rect = viewable(c, root, window); window != topLevel && rect && named(window))
                found.push_back({*rect, window, topLevel});
    }
    return found;
}

xcb_window_t trayManager(const std::string& display)
{
    const XcbConnection connection = connectTo(display);
    // The id is the display's, so it stays good after this connection closes, for as long as the
    // tray's window lives.
    return connection ? trayManager(connection.get()) : xcb_window_t{XCB_NONE};
}

std::optional<AppWindow> strip(const std::string& display, int height)
{
    const XcbConnection connection = connectTo(display);
    if (!connection)
        return std::nullopt;
    const int width = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->width_in_pixels;
    for (const AppWindow& window : appWindows(display))
        if (window.rect.height() == height && window.rect.right() == width - 1)
            return window;
    return std::nullopt;
}

::testing::AssertionResult inOneInk(const QImage& picture, const QRect& box, std::optional<QColor> ink)
{
    const ShownIcon icon = shownIcon(picture, box);
    // Without a given ink, the colour measured at the icon's base is the one the whole box is held
    // to.
    const QColor drawn = ink.value_or(icon.base);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!Contrast::mixOf(picture.pixelColor(x, y), drawn, icon.tray))
                return ::testing::AssertionFailure()
                    << x << "," << y << ": " << picture.pixelColor(x, y).name().toStdString() << " of "
                    << drawn.name().toStdString() << " on " << icon.tray.name().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace quorvello::testing
