#include "menubar/statusitem/TrayReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace quorvello {
namespace {

// From a picture of the screen round the icon: the tray's colour is what most of the pixels beyond the icon's window
// show, and the colour behind the glyph what most of that window's own edges show, where the glyph never reaches:
// the same on a tray that shows the icon on its colour, black where the screen shows a translucent icon's window
// without a compositor. Each is nothing where no one colour holds more than half of its pixels, as on a tray that
// shows a picture or a gradient, or where the picture holds none of them.
TEST(TrayReading, TheTraysColourIsWhatShowsRoundTheIconAndTheGroundWhatShowsAtItsEdges)
{
    const QColor tray(0xDC, 0xDA, 0xD5);
    const QColor black(Qt::black);
    const QRect flush(0, 0, 22, 22);
    const QRect inside(2, 2, 22, 22);
    const auto picture = [&](QSize size, auto draw) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(tray);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    const QSize iconOnly(22, 22);
    const QSize withRoom(26, 26);
    const auto glyph = [](QPainter& p) { p.fillRect(4, 7, 18, 12, Qt::black); };
    struct Case {
        const char* what;
        QImage shown;
        QRect icon;
        TrayReading::Reading reading;
    };
    const Case cases[] = {
        {"the tray round a glyph and behind it", picture(withRoom, glyph), inside, {tray, tray}},
        {"a glyph that reaches one edge", picture(withRoom, [](QPainter& p) { p.fillRect(2, 7, 22, 12, Qt::black); }),
         inside, {tray, tray}},
        {"an icon shown on black", picture(withRoom, [&](QPainter& p) {
             p.fillRect(inside, Qt::black);
             p.fillRect(5, 8, 16, 10, Qt::white);
         }),
         inside, {tray, black}},
        {"half of the icon's edges another colour", picture(withRoom, [](QPainter& p) {
             p.fillRect(0, 0, 13, 26, Qt::black);
         }),
         inside, {std::nullopt, std::nullopt}},
        {"a tray's window no larger than the icon", picture(iconOnly, [](QPainter& p) {
             p.fillRect(2, 5, 18, 12, Qt::black);
         }),
         flush, {std::nullopt, tray}},
        {"a gradient", picture(withRoom, [](QPainter& p) {
             QLinearGradient gradient(0, 0, 26, 0);
             gradient.setColorAt(0, Qt::white);
             gradient.setColorAt(1, Qt::darkBlue);
             p.fillRect(0, 0, 26, 26, gradient);
         }),
         inside, {std::nullopt, std::nullopt}},
        {"nothing read", QImage(), flush, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayReading::of(c.shown, c.icon), c.reading);
    }
}

} // namespace
} // namespace quorvello
