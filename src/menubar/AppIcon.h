#pragma once

#include <QIcon>
#include <QImage>

// The app's own icon: the mark with its lid open, in white on the brand gradient in a rounded square. It is every
// window's icon and the welcome's picture.
namespace quorvello::AppIcon {

// `points` square, for a screen of that device pixel ratio.
QImage image(int points, double devicePixelRatio);
// In the sizes a desktop asks windows for, each drawn when asked for.
QIcon icon();

} // namespace quorvello::AppIcon
