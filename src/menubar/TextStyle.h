#pragma once

#include <QFont>

namespace quorvello {

// The text styles of every view, from the largest: a point of the design is a pixel here.
enum class TextStyle { title2, headline, body, callout, subheadline, caption };

namespace TextStyles {

// The application's font family at the style's size and weight.
QFont font(TextStyle style);

} // namespace TextStyles

} // namespace quorvello
