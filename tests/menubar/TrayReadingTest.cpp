#include "menubar/statusitem/TrayReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace quorvello {
namespace {

// The tray's colour is what most of the pixels round the icon show, and the icon window's own edges, where the glyph
// never reaches, while that window is opaque (it shows the tray behind it): nothing where no one colour holds more
// than half of them, as on a tray that shows a picture or a gradient behind its icons. A translucent icon's window
// (on a tray that lays its icons over its colour) counts for nothing: its clear pixels are no colour of the tray's.
TEST(TrayReading, TheTraysColourIsWhatMostOfWhatShowsRoundTheIconShows)
{
    const QColor tray(0xDC, 0xDA, 0xD5);
    const QRect flush(0, 0, 22, 22);
    const QRect inside(2, 2, 22, 22);
    const auto picture = [&](QSize size, auto draw) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(tray);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        draw(painter);
        return image;
    };
    const QSize iconOnly(22, 22);
    const QSize withRoom(26, 26);
    const auto clearIcon = [&](QPainter& p) {
        p.fillRect(inside, Qt::transparent);
        p.fillRect(4, 7, 18, 12, Qt::black);
    };
    struct Case {
        const char* what;
        QImage shown;
        QRect icon;
        bool opaque;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {"the tray round a glyph", picture(iconOnly, [](QPainter& p) { p.fillRect(2, 5, 18, 12, Qt::black); }), flush,
         true, tray},
        {"a glyph that reaches one edge", picture(iconOnly, [](QPainter& p) { p.fillRect(0, 5, 22, 12, Qt::black); }),
         flush, true, tray},
        {"half of the edges another colour",
         picture(iconOnly, [](QPainter& p) { p.fillRect(0, 0, 11, 22, Qt::black); }), flush, true, std::nullopt},
        {"a gradient", picture(iconOnly, [](QPainter& p) {
             QLinearGradient gradient(0, 0, 22, 0);
             gradient.setColorAt(0, Qt::white);
             gradient.setColorAt(1, Qt::darkBlue);
             p.fillRect(0, 0, 22, 22, gradient);
         }),
         flush, true, std::nullopt},
        {"nothing read", QImage(), flush, true, std::nullopt},
        {"a translucent icon with the tray round it", picture(withRoom, clearIcon), inside, false, tray},
        {"a translucent icon that the tray's window shows black", picture(withRoom, [&](QPainter& p) {
             p.fillRect(inside, Qt::black);
         }),
         inside, false, tray},
        {"a translucent icon with nothing round it", picture(iconOnly, [](QPainter& p) {
             p.fillRect(0, 0, 22, 22, Qt::transparent);
         }),
         flush, false, std::nullopt},
        {"an opaque icon and the tray round it", picture(withRoom, [](QPainter& p) { p.fillRect(4, 7, 18, 12, Qt::black); }),
         inside, true, tray},
        {"a tray's window with alpha round a translucent icon", picture(withRoom, [](QPainter& p) {
             p.fillRect(0, 0, 26, 26, QColor(0xDC, 0xDA, 0xD5, 0x80));
         }),
         inside, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayReading::groundColour(c.shown, c.icon, c.opaque), c.colour);
    }
}

} // namespace
} // namespace quorvello
