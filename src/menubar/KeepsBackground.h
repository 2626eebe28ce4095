#pragma once

#include <QPainter>
#include <QRectF>

// The green background of the Now tab's card while the Mac keeps working with the lid shut: a linear gradient from a
// deep green at the bottom leading corner to a lighter one at the top trailing corner, under a radial glow of mint
// centred at the top trailing edge (at 95 % of the width), fading out over 220 points.
namespace quorvello::KeepsBackground {

void paint(QPainter& painter, const QRectF& rect);

} // namespace quorvello::KeepsBackground
