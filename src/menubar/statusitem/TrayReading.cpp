/*
 * Turns pixels of the screen into at most one colour for each region looked at. around() works out
 * where the icon lies on the screen, fetches one picture of it with a narrow margin, and hands
 * that to of(), which tallies the margin and the icon's edge apart. colourOf() tallies a whole
 * area instead. Both fetch through onScreen(), which gives a null image where the pixel layout is
 * not the one handled, and both let most() decide whether one colour prevails.
 */
#include "menubar/statusitem/TrayReading.h"

#include "menubar/XcbReply.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>

namespace quorvello::TrayReading {

namespace {

// The visual's description, among the screens' depths.
const xcb_visualtype_t* visualType(xcb_connection_t* connection, xcb_visualid_t visual)
{
    // The iterators walk the setup data that the connection holds, so the pointer returned is good
    // as long as the connection is and is not to be freed.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual)
                    return visuals.data;
    return nullptr;
}

// How many bits a pixel of that depth takes in an image the server sends.
int bitsPerPixel(xcb_connection_t* connection, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(connection)); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    // No such depth: 0 fails the test for 32 bits in onScreen().
    return 0;
}

// A channel of a pixel, by its mask, from 0 to 255.
int channel(std::uint32_t pixel, std::uint32_t mask)
{
    // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
    if (mask == 0)
        return 0;
    // The mask's own greatest value scales to 255. With mask 0xff00, pixel 0x336699 gives 0x66,
    // which stays 102; with the five-bit mask 0xf800 a value of 16 gives 16 * 255 / 31 = 131.
    const auto value = (pixel & mask) >> std::countr_zero(mask);
    const auto most = mask >> std::countr_zero(mask);
    return static_cast<int>(value * 255 / most);
}

// The screen whose root window that is.
const xcb_screen_t* screenOf(xcb_connection_t* connection, xcb_window_t root)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
        if (screens.data->root == root)
            return screens.data;
    return nullptr;
}

// A picture of the screen as the display shows it, from its root window, in a true-colour visual of 32 bits a pixel
// (as X servers keep 24 and 32 bit depths) in this computer's byte order; a null image for anything else.
QImage onScreen(xcb_connection_t* connection, xcb_window_t root, const QRect& area)
{
    // The server refuses an area that reaches beyond the root window, so callers clip to the
    // screen first. The last argument asks for all planes.
    const auto reply = xcbAnswer(xcb_get_image_reply, connection,
                                 xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                               static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                                               static_cast<std::uint16_t>(area.width()),
                                               static_cast<std::uint16_t>(area.height()), ~0U));
    if (!reply)
        return {};
    const xcb_visualtype_t* visual = visualType(connection, reply->visual);
    const auto order =
        std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    // These conditions let the loop below take each pixel as one 32-bit number of this machine and
    // split it by the visual's masks.
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bitsPerPixel(connection, reply->depth) != 32
        || xcb_get_setup(connection)->image_byte_order != order)
        return {};
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    // A shorter reply would have the loop read past its end.
    if (length < static_cast<std::size_t>(area.width() * area.height() * 4))
        return {};
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            // Rows of 32-bit pixels need no padding, so they follow each other directly: in an
            // area 26 wide, x 3 of row 2 is pixel 55.
            const std::uint32_t pixel = pixels[y * area.width() + x];
            row[x] = qRgb(channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                          channel(pixel, visual->blue_mask));
        }
    }
    return image;
}

// The colour more than half of the pixels counted have; nothing where none has.
std::optional<QColor> most(const std::map<QRgb, int>& seen)
{
    int counted = 0;
    for (const auto& [colour, times] : seen)
        counted += times;
    const auto found = std::ranges::max_element(seen, {}, &std::pair<const QRgb, int>::second);
    // An empty tally has no greatest entry, so that is tested before it is read. Exactly half is
    // not enough: of 10 pixels, 5 of one colour give nothing and 6 give that colour.
    if (found == seen.end() || 2 * found->second <= counted)
        return std::nullopt;
    return QColor::fromRgb(found->first);
}

} // namespace

std::optional<Reading> around(xcb_connection_t* connection, xcb_window_t icon, xcb_window_t topLevel)
{
    const auto whereCookie = xcb_translate_coordinates(connection, icon, topLevel, 0, 0);
    const auto trayCookie = xcb_get_geometry(connection, topLevel);
    const auto iconCookie = xcb_get_geometry(connection, icon);
    // Each answer is collected before any is judged, so a failed one leaves no other waiting
    // unread on the connection.
    const auto where = xcbAnswer(xcb_translate_coordinates_reply, connection, whereCookie);
    const auto tray = xcbAnswer(xcb_get_geometry_reply, connection, trayCookie);
    const auto own = xcbAnswer(xcb_get_geometry_reply, connection, iconCookie);
    const xcb_screen_t* screen = tray ? screenOf(connection, tray->root) : nullptr;
    if (!where || !where->same_screen || !tray || !own || !screen)
        return std::nullopt;
    // The tray's window is the root's child: its place is in the screen's coordinates, its border round it.
    const QPoint origin(tray->x + tray->border_width, tray->y + tray->border_width);
    // The translated point counts from inside the top-level window's border, as origin does. With
    // the tray at x 100, a border of 1 and the icon 30 in, the icon starts at 131.
    const QRect place(origin + QPoint(where->dst_x, where->dst_y), QSize(own->width, own->height));
    // A 22 pixel square icon gives a 26 pixel square, less where the tray or the screen ends
    // sooner. Clipping to the tray keeps what lies beside it out of the tally.
    const QRect area = place.adjusted(-reach, -reach, reach, reach) & QRect(origin, QSize(tray->width, tray->height))
        & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // An icon partly outside its tray or the screen would lack some of its edge pixels, so it
    // gives no reading.
    if (!area.contains(place))
        return std::nullopt;
    const QImage picture = onScreen(connection, tray->root, area);
    if (picture.isNull())
        return std::nullopt;
    // From screen to picture coordinates: an icon at 131 in an area from 129 lies at 2.
    return of(picture, place.translated(-area.topLeft()));
}

std::optional<QColor> colourOf(xcb_connection_t* connection, const QRect& area)
{
    // The first screen the display lists; the area is taken in its root's coordinates.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const QRect shown = area & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (shown.isEmpty())
        return std::nullopt;
    const QImage picture = onScreen(connection, screen->root, shown);
    // A null picture has no rows, so the tally stays empty and most() gives nothing.
    std::map<QRgb, int> seen;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            ++seen[row[x]];
    }
    return most(seen);
}

Reading of(const QImage& picture, const QRect& icon)
{
    std::map<QRgb, int> round;
    std::map<QRgb, int> edges;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Pixels inside the icon but off its outermost ring are in neither tally, which keeps
            // the glyph out. A 22 pixel icon in a 26 pixel picture gives 192 pixels round it and
            // 84 on its edge. Where the tray leaves no margin, the first tally is empty and that
            // colour is nothing.
            if (!icon.contains(x, y))
                ++round[picture.pixel(x, y)];
            else if (x == icon.left() || x == icon.right() || y == icon.top() || y == icon.bottom())
                ++edges[picture.pixel(x, y)];
        }
    return {most(round), most(edges)};
}

} // namespace quorvello::TrayReading
