/*
 * Paints a fixed-size coloured tile in two layers, the gradient square and then the white symbol,
 * from the symbol name and colour kept since construction.
 */
#include "menubar/IconTile.h"

#include "menubar/Symbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorvello {

IconTile::IconTile(QString symbol, TileColour colour, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), colour_(colour)
{
    setFixedSize(side, side);
}

QColor IconTile::color(TileColour colour)
{
    switch (colour) {
    case TileColour::orange:
        return QColor(255, 149, 0);
    case TileColour::black:
        return QColor(0, 0, 0);
    case TileColour::blue:
        return QColor(0, 122, 255);
    case TileColour::gray:
        return QColor(142, 142, 147);
    case TileColour::indigo:
        return QColor(88, 86, 214);
    }
    // Reached only by a value outside the enumeration, which gives an invalid colour.
    return {};
}

// The colour's gradient: a little lighter at the top, the colour itself at the bottom.
void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = color(colour_);
    QLinearGradient fill(0, 0, 0, side);
    // lighter(125) raises the brightness by a quarter, so black stays black and its tile looks
    // flat.
    fill.setColorAt(0, base.lighter(125));
    fill.setColorAt(1, base);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), corner, corner);
    painter.fillPath(shape, fill);
    const QImage image = Symbols::image(symbol_, symbolPoints, Qt::white, devicePixelRatioF());
    // Centres the symbol: (22 - 12) / 2 leaves 5 on each side.
    painter.drawImage(QPointF((side - symbolPoints) / 2, (side - symbolPoints) / 2), image);
}

} // namespace quorvello
