#include "menubar/AppIcon.h"

#include "menubar/Brand.h"
#include "menubar/QuorvelloMark.h"

#include <QPainter>
#include <QPainterPath>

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

QIcon icon()
{
    QIcon made;
    for (const int size : {16, 32, 48, 64, 128, 256})
        made.addPixmap(QPixmap::fromImage(image(size, 1)));
    return made;
}

} // namespace quorvello::AppIcon
