#include "menubar/statusitem/StatusItem.h"

#include <QPainter>

namespace quorvello {

namespace {

// The template in one colour, each pixel at the alpha of the same pixel of `shape`.
QImage tinted(const QImage& shape, const QColor& color)
{
    QImage image = shape;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, image.width(), image.height()), color);
    return image;
}

} // namespace

QImage StatusItem::glyph(const StatusLook& look, double devicePixelRatio, const GlyphInk& ink)
{
    const auto shading = [&ink](double templateAlpha) { return ink.alpha(templateAlpha); };
    return tinted(MenuGlyph::image(look.state, look.lidAngle, devicePixelRatio, shading), ink.ink());
}

} // namespace quorvello
