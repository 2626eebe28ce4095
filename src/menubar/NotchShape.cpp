/*
 * Traces the outline from the top left corner down the left side, along the bottom and up the
 * right side, and closing the path draws the top edge.
 */
#include "menubar/NotchShape.h"

#include <algorithm>

namespace quorvello {

QPainterPath NotchShape::path(const QRectF& rect) const
{
    const double t = topRadius;
    // A bottomRadius of 16 in a rectangle 20 high becomes 10.
    const double r = std::min(bottomRadius, rect.height() / 2);
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(minX, minY);
    path.quadTo(minX + t, minY, minX + t, minY + t);
    path.lineTo(minX + t, maxY - r);
    path.quadTo(minX + t, maxY, minX + t + r, maxY);
    path.lineTo(maxX - t - r, maxY);
    path.quadTo(maxX - t, maxY, maxX - t, maxY - r);
    path.lineTo(maxX - t, minY + t);
    path.quadTo(maxX - t, minY, maxX, minY);
    path.closeSubpath();
    return path;
}

} // namespace quorvello
