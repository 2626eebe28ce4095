/*
 * Draws the island's mode buttons and sizes them for a row that shares its width evenly. The
 * selected look is set from outside through setSelected(); a click does not change it here. Title
 * and font are set at construction, and both sizeHint() and the painting take them from the
 * widget.
 */
#include "menubar/IslandButton.h"

#include "menubar/Brand.h"
#include "menubar/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvello {

namespace {

constexpr int verticalPadding = 7;
constexpr double unselectedOpacity = 0.14;

} // namespace

IslandButton::IslandButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    QFont font = TextStyles::font(TextStyle::callout);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Every button takes an equal share of the row, whatever its title.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void IslandButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QSize IslandButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A layout drops this width because of the Ignored policy, but takes the height as it is: the
    // text's plus 7 above and 7 below.
    return {metrics.horizontalAdvance(text()) + 2 * verticalPadding, metrics.height() + 2 * verticalPadding};
}

void IslandButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    // A radius of half the height turns the short ends into semicircles.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    if (selected_) {
        painter.fillPath(capsule, Brand::gradient());
    } else {
        QColor faint = Qt::white;
        faint.setAlphaF(unselectedOpacity);
        painter.fillPath(capsule, faint);
    }
    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

} // namespace quorvello
