/*
 * Turns SVG resources into images of one flat colour, and paints such an image in a widget. Each
 * lookup builds its path from one folder string, whose first use registers the resources. The
 * widget keeps no image: each paint renders the SVG again, so a new palette or pixel ratio shows
 * at the next paint.
 */
#include "menubar/Symbol.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The symbols are compiled into the library; a static library's resources are registered by hand.
static void registerSymbols()
{
    // Has to expand outside any namespace: the macro declares the resource's initialiser, which
    // would otherwise be looked up inside quorvello and fail to link.
    Q_INIT_RESOURCE(Symbols);
}

namespace quorvello {

namespace Symbols {

namespace {

const QString& folder()
{
    static const QString registered = [] {
        registerSymbols();
        return QString(":/symbols/");
    }();
    return registered;
}

QString resource(const QString& name)
{
    return folder() + name + ".svg";
}

} // namespace

QStringList names()
{
    QStringList found;
    for (const QString& file : QDir(folder()).entryList({"*.svg"}, QDir::Files, QDir::Name))
        found << file.chopped(4);
    return found;
}

bool exists(const QString& name)
{
    return !name.isEmpty() && QFile::exists(resource(name));
}

QImage image(const QString& name, double points, const QColor& color, double devicePixelRatio)
{
    if (!exists(name))
        return {};
    // 13 points at a ratio of 1.5 make 19.5, rounded to 20 pixels; at least one pixel keeps the
    // image from being null.
    const int pixels = std::max(1, static_cast<int>(std::lround(points * devicePixelRatio)));
    QImage drawn(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(resource(name)).render(&painter, QRectF(0, 0, pixels, pixels));
    // The shapes' coverage, in the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(drawn.rect(), color);
    painter.end();
    // Set only after painting: set earlier, it would scale the painter's coordinates, which are in
    // pixels here.
    drawn.setDevicePixelRatio(devicePixelRatio);
    return drawn;
}

} // namespace Symbols

SymbolView::SymbolView(QString name, double points, Tone tone, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), points_(points), tone_(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(points_));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    const QImage shown = Symbols::image(name_, points_, Tones::color(tone_, palette()), devicePixelRatioF());
    if (shown.isNull())
        return;
    QPainter painter(this);
    // Back in points, so that a 20-pixel image at 1.5 is centred as 13.33 wide.
    const QSizeF size = QSizeF(shown.size()) / shown.devicePixelRatio();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), shown);
}

} // namespace quorvello
