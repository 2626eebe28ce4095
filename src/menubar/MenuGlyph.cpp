#include "menubar/MenuGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvello::MenuGlyph {

namespace {

constexpr double width = 18;
constexpr double height = 12;

QColor black(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}

// Paints in points with the origin at the bottom left and y upwards: the wedge first, the base over it.
void draw(QPainter& painter, State state, std::optional<double> lidAngle, const Shading& shading)
{
    const auto shaded = [&shading](double alpha) { return black(shading ? shading(alpha) : alpha); };
    painter.translate(0, height);
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing);

    if (const auto opening = wedgeOpening(state, lidAngle)) {
        const QPointF hinge(1.5, 3.1);
        const double radius = 15;
        QPainterPath wedge(hinge);
        // A path's arc angles turn towards negative y, so with y upwards the ray `opening` degrees above the base
        // lies at -opening; the arc runs from it down to the base, to the right of the hinge.
        wedge.arcTo(QRectF(hinge.x() - radius, hinge.y() - radius, 2 * radius, 2 * radius), -*opening, *opening);
        wedge.closeSubpath();
        painter.fillPath(wedge, shaded(lidAlpha(state)));
    }
    painter.fillRect(QRectF(1.5, 1.5, 15, 1.6), shaded(baseAlpha(state)));
}

} // namespace

double lidAlpha(State state)
{
    return state == State::holding ? 0.5 : 0.28;
}

double baseAlpha(State state)
{
    return state == State::off ? 0.55 : 1.0;
}

std::optional<double> wedgeOpening(State state, std::optional<double> lidAngle)
{
    if (!lidAngle || std::isnan(*lidAngle))
        return state == State::off ? std::nullopt : std::optional(35.0);
    if (*lidAngle < 0)
        return std::nullopt;
    const double opening = std::min(*lidAngle, 120.0) / 120 * 35;
    return opening > 1 ? std::optional(opening) : std::nullopt;
}

QImage image(State state, std::optional<double> lidAngle, double devicePixelRatio, const Shading& shading)
{
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    QImage drawn(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    draw(painter, state, lidAngle, shading);
    return drawn;
}

} // namespace quorvello::MenuGlyph
