#pragma once

#include <QColor>
#include <QWidget>

namespace quorvello {

// The colours of the symbol tiles, as the system names them.
enum class TileColour { orange, black, blue, gray, indigo };

// A symbol in white, 12 points, centred on a 22 × 22 rounded square (6-point corners) filled with a gradient of
// its colour. Its symbol's name stays on the widget (the property "symbol").
class IconTile final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol CONSTANT)

public:
    IconTile(QString symbol, TileColour colour, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    TileColour colour() const { return colour_; }
    static QColor color(TileColour colour);

    static constexpr int side = 22;
    static constexpr double corner = 6;
    static constexpr double symbolPoints = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    TileColour colour_;
};

} // namespace quorvello
