#pragma once

#include <QColor>
#include <QLinearGradient>

// The app's brand colours, each made once on first use.
namespace quorvello::Brand {

// The deep green of the brand.
const QColor& mid();
// The light green of a glowing lid.
const QColor& mint();
// From mid() at the bottom left to a lighter green at the top right of whatever it fills.
const QLinearGradient& gradient();

} // namespace quorvello::Brand
