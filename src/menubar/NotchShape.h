#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quorvello {

// The island's outline in a rectangle of the view (origin top left): the top corners flare outwards by `topRadius`
// into the menu bar, the body is that much narrower than the rectangle on each side, and its lower corners are
// rounded by `bottomRadius`, at most half the rectangle's height.
struct NotchShape {
    double bottomRadius = 0;
    double topRadius = 0;

    QPainterPath path(const QRectF& rect) const;
};

} // namespace quorvello
