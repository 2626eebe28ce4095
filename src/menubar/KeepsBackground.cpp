#include "menubar/KeepsBackground.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace quorvello::KeepsBackground {

namespace {

constexpr double glowRadius = 110;

} // namespace

void paint(QPainter& painter, const QRectF& rect)
{
    QLinearGradient base(0, 1, 1, 0);
    base.setCoordinateMode(QGradient::ObjectMode);
    base.setColorAt(0, QColor::fromRgbF(0.03f, 0.2f, 0.1f));
    base.setColorAt(1, QColor::fromRgbF(0.08f, 0.42f, 0.25f));
    painter.fillRect(rect, base);

    // Fading to clear: the same colour with no opacity, so that the fade does not pass through black.
    QRadialGradient glow(rect.left() + 0.95 * rect.width(), rect.top(), glowRadius);
    glow.setColorAt(0, QColor::fromRgbF(0.25f, 0.84f, 0.61f, 0.85f));
    glow.setColorAt(1, QColor::fromRgbF(0.25f, 0.84f, 0.61f, 0));
    painter.fillRect(rect, glow);
}

} // namespace quorvello::KeepsBackground
