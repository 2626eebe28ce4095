#include "menubar/LiveView.h"

namespace quorvello {

void LiveView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    changes_ = services_.subscribe([this] { refresh(); });
    refresh();
}

void LiveView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    changes_.end();
}

} // namespace quorvello
