#include "menubar/statusitem/TrayReading.h"

#include "menubar/statusitem/WindowCover.h"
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
    return 0;
}

// A channel of a pixel, by its mask, from 0 to 255.
int channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const auto value = (pixel & mask) >> std::countr_zero(mask);
    const auto most = mask >> std::countr_zero(mask);
    return static_cast<int>(value * 255 / most);
}

// The window's content as the display shows it, in a true-colour visual of 32 bits a pixel (as X servers keep 24
// and 32 bit depths) in this computer's byte order; a null image for anything else.
QImage content(xcb_connection_t* connection, xcb_window_t window, QSize size)
{
    const auto reply = xcbAnswer(xcb_get_image_reply, connection,
                                 xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                               static_cast<std::uint16_t>(size.width()),
                                               static_cast<std::uint16_t>(size.height()), ~0U));
    if (!reply)
        return {};
    const xcb_visualtype_t* visual = visualType(connection, reply->visual);
    const auto order = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bitsPerPixel(connection, reply->depth) != 32
        || xcb_get_setup(connection)->image_byte_order != order)
        return {};
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    if (length < static_cast<std::size_t>(size.width() * size.height() * 4))
        return {};
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t pixel = pixels[y * size.width() + x];
            image.setPixel(x, y,
                           qRgb(channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                                channel(pixel, visual->blue_mask)));
        }
    return image;
}

} // namespace

std::optional<Reading> around(xcb_connection_t* connection, xcb_window_t icon)
{
    const auto place = WindowCover::uncovered(connection, icon);
    if (!place)
        return std::nullopt;
    const QImage shown = content(connection, icon, place->size());
    if (shown.isNull())
        return std::nullopt;
    return Reading{edgeColour(shown)};
}

std::optional<QColor> edgeColour(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    std::map<QRgb, int> seen;
    int edge = 0;
    const auto count = [&](int x, int y) {
        ++seen[picture.pixel(x, y)];
        ++edge;
    };
    for (int x = 0; x < picture.width(); ++x) {
        count(x, 0);
        if (picture.height() > 1)
            count(x, picture.height() - 1);
    }
    for (int y = 1; y < picture.height() - 1; ++y) {
        count(0, y);
        if (picture.width() > 1)
            count(picture.width() - 1, y);
    }
    const auto most = std::ranges::max_element(seen, {}, &std::pair<const QRgb, int>::second);
    if (most == seen.end() || 2 * most->second <= edge || qAlpha(most->first) != 255)
        return std::nullopt;
    return QColor::fromRgb(most->first);
}

} // namespace quorvello::TrayReading
