/*
 * Loads app icons from image files, with a generic icon to fall back on, and shows them in a label
 * of fixed size.
 */
#include "menubar/AppIcons.h"

#include <QFileIconProvider>
#include <QImageReader>

namespace quorvello {

QIcon AppIcons::bundle(const std::optional<std::string>& iconFile)
{
    if (iconFile) {
        QImageReader reader(QString::fromStdString(*iconFile));
        // A missing or unreadable file gives a null image and so the generic icon.
        if (const QImage image = reader.read(); !image.isNull())
            return QIcon(QPixmap::fromImage(image));
    }
    return generic();
}

QIcon AppIcons::generic()
{
    // The second argument is used when the icon theme lacks this name.
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            QFileIconProvider().icon(QFileIconProvider::File));
}

IconImage::IconImage(const QIcon& icon, QString source, QWidget* parent) : QLabel(parent), source_(std::move(source))
{
    setFixedSize(side, side);
    setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
}

} // namespace quorvello
