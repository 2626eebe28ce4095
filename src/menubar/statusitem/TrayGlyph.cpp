#include "menubar/statusitem/TrayGlyph.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quorvello::TrayGlyph {

namespace {

using State = MenuGlyph::State;

// The glyph's size, the keyline's width and the base, in points (the base from the glyph's bottom edge).
constexpr double glyphWidth = 18;
constexpr double glyphHeight = 12;
constexpr double keyline = 1;
constexpr double baseLeft = 1.5;
constexpr double baseRight = 16.5;
constexpr double baseBottom = 1.5;
constexpr double baseThickness = 1.6;
constexpr double lidRadius = 15;

int pixels(double points, double ratio)
{
    return static_cast<int>(std::lround(points * ratio));
}

// One of the glyph's parts in the ink, in device pixels with y downwards: the base's rectangle, or the lid's wedge
// hinged at the base's top left corner, `opening` degrees open.
QImage part(QSize size, int margin, double ratio, bool base, double opening, const QColor& ink)
{
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole pixels: the base's edges, and so the hinge, on pixel boundaries; its thickness never less than asked.
    const int left = margin + pixels(baseLeft, ratio);
    const int right = margin + pixels(baseRight, ratio);
    const int bottom = margin + pixels(glyphHeight - baseBottom, ratio);
    const int top = bottom - static_cast<int>(std::ceil(baseThickness * ratio));
    if (base) {
        painter.fillRect(QRect(left, top, right - left, bottom - top), ink);
        return drawn;
    }
    const double radius = right - left;
    QPainterPath wedge(QPointF(left, top));
    // Counter-clockwise on the screen, from the base up to the lid's edge.
    wedge.arcTo(QRectF(left - radius, top - radius, 2 * radius, 2 * radius), 0, opening);
    wedge.closeSubpath();
    painter.fillPath(wedge, ink);
    return drawn;
}

// What covers `shape` and `reach` pixels around it, in `colour`: at each pixel the most that the shape covers nearby,
// the most along each row first and then the most of those along each column.
QImage backing(const QImage& shape, int reach, const QColor& colour)
{
    const int width = shape.width();
    const int height = shape.height();
    std::vector<int> across(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            int alpha = 0;
            for (int near = std::max(0, x - reach); near <= std::min(width - 1, x + reach); ++near)
                alpha = std::max(alpha, qAlpha(row[near]));
            across[static_cast<std::size_t>(y * width + x)] = alpha;
        }
    }
    QImage line(shape.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(line.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int alpha = 0;
            for (int near = std::max(0, y - reach); near <= std::min(height - 1, y + reach); ++near)
                alpha = std::max(alpha, across[static_cast<std::size_t>(near * width + x)]);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
    return line;
}

// Draws image() for the pixel ratio of the device it paints on, so that no scaling softens it.
class Engine final : public QIconEngine {
public:
    Engine(State state, std::optional<double> lidAngle, const GlyphInk& ink)
        : state_(state), lidAngle_(lidAngle), ink_(ink)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const double ratio = painter->device()->devicePixelRatioF();
        // Drawn for the device's pixels, smaller only where the room is smaller than the glyph (a tray lower than
        // its icons), never scaled.
        QImage glyph = TrayGlyph::image(state_, lidAngle_, ratio, ink_);
        for (double smaller = ratio - step; smaller >= 1 && !fits(glyph, rect.size() * ratio); smaller -= step)
            glyph = TrayGlyph::image(state_, lidAngle_, smaller, ink_);
        glyph.setDevicePixelRatio(ratio);
        const QSizeF size = glyph.deviceIndependentSize();
        const QPointF corner = QRectF(rect).center() - QPointF(size.width() / 2, size.height() / 2);
        painter->drawImage(QPointF(std::round(corner.x() * ratio) / ratio, std::round(corner.y() * ratio) / ratio),
                           glyph);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return drawn;
    }

    QIconEngine* clone() const override { return new Engine(state_, lidAngle_, ink_); }

private:
    // How much smaller a glyph that does not fit is drawn at each try.
    static constexpr double step = 0.25;

    static bool fits(const QImage& glyph, QSizeF room)
    {
        return glyph.width() <= room.width() && glyph.height() <= room.height();
    }

    State state_;
    std::optional<double> lidAngle_;
    GlyphInk ink_;
};

} // namespace

QImage image(State state, std::optional<double> lidAngle, double devicePixelRatio, const GlyphInk& ink)
{
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    const int margin = std::max(1, pixels(keyline, ratio));
    const QSize size(pixels(glyphWidth, ratio) + 2 * margin, pixels(glyphHeight, ratio) + 2 * margin);
    const auto opening = MenuGlyph::wedgeOpening(state, lidAngle);

    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    // The lid first, the base over it, each on a backing that leaves it opaque wherever it is drawn whole: its keyline
    // where the ink has one (the base's parts it from the lid), else the ground under the part alone. So a tray shows
    // the part's strength as drawn however it lays the icon over itself: one that takes a translucent icon's pixels
    // for plain ones, not for premultiplied ones, shows a fainter part of a light ink fainter still (watching's lid at
    // 1.2 to 1 on a dark tray).
    const auto draw = [&](bool base, double degrees, double templateAlpha) {
        const QImage shape = part(size, margin, ratio, base, degrees, ink.ink());
        painter.drawImage(0, 0, backing(shape, ink.keyline() ? margin : 0, ink.ground()));
        painter.setOpacity(ink.alpha(templateAlpha));
        painter.drawImage(0, 0, shape);
        painter.setOpacity(1);
    };
    if (opening)
        draw(false, *opening, MenuGlyph::lidAlpha(state));
    draw(true, 0, MenuGlyph::baseAlpha(state));
    painter.end();
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

QIcon icon(State state, std::optional<double> lidAngle, const GlyphInk& ink)
{
    return QIcon(new Engine(state, lidAngle, ink));
}

} // namespace quorvello::TrayGlyph
