#include "menubar/StatusItem.h"

#include "menubar/StatusStrip.h"
#include "menubar/TrayStatusItem.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace quorvello {

std::unique_ptr<StatusItem> StatusItem::create(Click onClick)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<TrayStatusItem>(std::move(onClick));
    return std::make_unique<StatusStrip>(std::move(onClick));
}

QImage StatusItem::glyph(const StatusLook& look, double devicePixelRatio, const QColor& color)
{
    QImage image = MenuGlyph::image(look.state, look.lidAngle, devicePixelRatio);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, image.width(), image.height()), color);
    return image;
}

} // namespace quorvello
