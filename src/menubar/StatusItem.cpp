#include "menubar/StatusItem.h"

#include "menubar/StatusStrip.h"
#include "menubar/TrayStatusItem.h"

#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>
#include <numbers>

namespace quorvello {

namespace {

// The keyline's width, in points.
constexpr double keylineWidth = 1;
// Where the glyph is stamped to draw its keyline: around a circle of the keyline's width.
constexpr int keylineStamps = 16;

// The image in one colour, each pixel at the alpha of the same pixel of `shape`, or opaque wherever `shape` shows at
// all.
QImage tinted(const QImage& shape, const QColor& color, bool opaque)
{
    QImage image = shape;
    if (opaque)
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qAlpha(line[x]) > 0 ? qRgba(0, 0, 0, 255) : 0;
        }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, image.width(), image.height()), color);
    return image;
}

} // namespace

std::unique_ptr<StatusItem> StatusItem::create(Click onClick)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<TrayStatusItem>(std::move(onClick));
    return std::make_unique<StatusStrip>(std::move(onClick));
}

QImage StatusItem::glyph(const StatusLook& look, double devicePixelRatio, const QColor& color)
{
    return tinted(MenuGlyph::image(look.state, look.lidAngle, devicePixelRatio), color, false);
}

QImage StatusItem::keylined(const StatusLook& look, double devicePixelRatio)
{
    const QImage shape = MenuGlyph::image(look.state, look.lidAngle, devicePixelRatio);
    const double ratio = shape.devicePixelRatio();
    const int margin = static_cast<int>(std::ceil(keylineWidth * ratio));
    QImage image(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // In points from here.
    const double side = margin / ratio;
    QPainter painter(&image);
    const QImage keyline = tinted(shape, Qt::white, true);
    for (int stamp = 0; stamp < keylineStamps; ++stamp) {
        const double angle = 2 * std::numbers::pi * stamp / keylineStamps;
        painter.drawImage(QPointF(side + side * std::cos(angle), side + side * std::sin(angle)), keyline);
    }
    painter.drawImage(QPointF(side, side), tinted(shape, Qt::black, false));
    return image;
}

} // namespace quorvello
