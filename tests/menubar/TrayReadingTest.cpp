#include "menubar/statusitem/TrayReading.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace quorvello {
namespace {

// The tray's colour is what most of the icon window's edges show, where the glyph never reaches: nothing where no
// one colour holds more than half of them, as on a tray that shows a picture or a gradient behind its icons.
TEST(TrayReading, TheTraysColourIsWhatMostOfTheEdgesShow)
{
    const QColor tray(0xDC, 0xDA, 0xD5);
    const auto picture = [&](auto draw) {
        QImage image(22, 22, QImage::Format_RGB32);
        image.fill(tray);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    struct Case {
        const char* what;
        QImage shown;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {"the tray round a glyph", picture([](QPainter& p) { p.fillRect(2, 5, 18, 12, Qt::black); }), tray},
        {"a glyph that reaches one edge", picture([](QPainter& p) { p.fillRect(0, 5, 22, 12, Qt::black); }), tray},
        {"half of the edges another colour", picture([](QPainter& p) { p.fillRect(0, 0, 11, 22, Qt::black); }),
         std::nullopt},
        {"a gradient", picture([](QPainter& p) {
             QLinearGradient gradient(0, 0, 22, 0);
             gradient.setColorAt(0, Qt::white);
             gradient.setColorAt(1, Qt::darkBlue);
             p.fillRect(0, 0, 22, 22, gradient);
         }),
         std::nullopt},
        {"nothing read", QImage(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayReading::edgeColour(c.shown), c.colour);
    }
}

} // namespace
} // namespace quorvello
