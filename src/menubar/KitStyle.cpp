#include "menubar/KitStyle.h"

#include "menubar/FocusRing.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QWidget>

namespace quorvello {

namespace {

// The corners of the style's own frames, which the ring follows.
constexpr double frameCorner = 3;
// How far a menu's divider stays from the menu's sides.
constexpr int dividerMargin = 5;

bool ringed(const QWidget* widget)
{
    return widget && widget->hasFocus() && FocusRing::shows();
}

// Draws with the base style as `draw` does, without the focus the option states, then the kit's ring around the
// control while it shows one.
template <typename Option, typename Draw>
void withRing(const Option& option, QPainter* painter, const QWidget* widget, Draw&& draw)
{
    Option unfocused = option;
    unfocused.state &= ~QStyle::State_HasFocus;
    draw(unfocused);
    if (ringed(widget))
        FocusRing::paint(*painter, option.rect, frameCorner, option.palette);
}

// A control whose value Qt's own would change under the wheel: a pop-up list, a slider (a scroll bar is moved by
// the wheel, as its page is), a number or time field.
bool changesUnderWheel(const QObject* control)
{
    return qobject_cast<const QComboBox*>(control) || qobject_cast<const QAbstractSpinBox*>(control)
        || (qobject_cast<const QAbstractSlider*>(control) && !qobject_cast<const QScrollBar*>(control));
}

} // namespace

KitStyle::KitStyle()
{
    FocusRing::follow();
}

// A person scrolls a page with the pointer wherever it is, over its controls too: the wheel changes none of them,
// and gives none the focus.
void KitStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (!changesUnderWheel(widget))
        return;
    widget->installEventFilter(this);
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

// The wheel over such a control is left untaken, so that Qt offers it to what holds the control, up to the scroll
// area around it.
bool KitStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !changesUnderWheel(watched))
        return QProxyStyle::eventFilter(watched, event);
    event->ignore();
    return true;
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_FrameLineEdit || !frame) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    withRing(*frame, painter, widget, [&](const QStyleOptionFrame& drawn) {
        QProxyStyle::drawPrimitive(element, &drawn, painter, widget);
    });
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Separator
        || !item->text.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The line of `Controls::divider`, which a style may draw too faint for a dark menu (a shade of black).
    const QRect& box = item->rect;
    painter->fillRect(QRect(box.left() + dividerMargin, box.center().y(), box.width() - 2 * dividerMargin, 1),
                      item->palette.color(QPalette::Mid));
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    withRing(*box, painter, widget, [&](const QStyleOptionComboBox& drawn) {
        QProxyStyle::drawComplexControl(control, &drawn, painter, widget);
    });
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    // Greyed text is drawn flat, in its palette's colour: etched, a lighter copy a pixel down and right under it, it
    // reads double-struck, above all in the dark look.
    if (hint == SH_EtchDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace quorvello
