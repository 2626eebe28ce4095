#include "menubar/AppIcon.h"

#include "menubar/Brand.h"
#include "menubar/QuorvelloMark.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvello::AppIcon {

QImage image(int points, double devicePixelRatio)
{
    const int side = std::max(1, static_cast<int>(std::lround(points * devicePixelRatio)));
    QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    const double corner = side * 0.225;
    square.addRoundedRect(QRectF(0, 0, side, side), corner, corner);
    painter.fillPath(square, Brand::gradient());

    // The mark across the middle three fifths of the square.
    QuorvelloMark mark(1, false, Qt::white);
    const int markWidth = side * 3 / 5;
    mark.resize(markWidth, mark.heightForWidth(markWidth));
    mark.render(&painter, QPoint((side - mark.width()) / 2, (side - mark.height()) / 2), QRegion(),
                QWidget::DrawChildren);
    painter.end();
    drawn.setDevicePixelRatio(devicePixelRatio);
    return drawn;
}

namespace {

// Draws the icon in whatever size is asked for and keeps no picture: a desktop asks for its sizes only as a window
// shows, and the pictures of every size, kept, would take a third of a megabyte.
class Drawn final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(image(std::min(size.width(), size.height()), 1));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new Drawn; }
};

} // namespace

QIcon icon()
{
    return QIcon(new Drawn);
}

} // namespace quorvello::AppIcon
