/*
 * Keeps a shown widget current: showing it subscribes and redraws, each later notice redraws
 * again, and hiding it ends the subscription.
 */
#include "menubar/LiveView.h"

#include "menubar/FocusOrder.h"

namespace quorvello {

void LiveView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    changes_ = services_.subscribe([this] { redraw(); });
    redraw();
}

void LiveView::redraw()
{
    refresh();
    FocusOrder::arrange(*this);
}

void LiveView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    changes_.end();
}

} // namespace quorvello
