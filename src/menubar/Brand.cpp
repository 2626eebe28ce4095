#include "menubar/Brand.h"

namespace quorvello::Brand {

const QColor& mid()
{
    static const QColor colour = QColor::fromRgbF(0.078f, 0.424f, 0.251f);
    return colour;
}

const QColor& mint()
{
    static const QColor colour = QColor::fromRgbF(0.247f, 0.839f, 0.612f);
    return colour;
}

const QLinearGradient& gradient()
{
    static const QLinearGradient brush = [] {
        // In object coordinates the filled shape's bounding box runs from (0, 0) at the top left to (1, 1).
        QLinearGradient made(0, 1, 1, 0);
        made.setCoordinateMode(QGradient::ObjectMode);
        made.setColorAt(0, mid());
        made.setColorAt(1, QColor::fromRgbF(0.12f, 0.6f, 0.38f));
        return made;
    }();
    return brush;
}

} // namespace quorvello::Brand
