#pragma once

#include <QRect>

#include <string>

namespace quorvello::testing {

// A rectangle as a failure message shows it: "x,y widthxheight".
inline std::string rectText(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

} // namespace quorvello::testing
