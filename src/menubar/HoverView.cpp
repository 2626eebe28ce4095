/*
 * Turns Qt's enter and leave events into calls of onChange, which must hold a callable.
 */
#include "menubar/HoverView.h"

namespace quorvello {

HoverView::HoverView(QWidget* parent) : QWidget(parent)
{
    setObjectName("HoverView");
    setAttribute(Qt::WA_Hover);
}

void HoverView::enterEvent(QEnterEvent*)
{
    onChange(true);
}

void HoverView::leaveEvent(QEvent*)
{
    onChange(false);
}

} // namespace quorvello
