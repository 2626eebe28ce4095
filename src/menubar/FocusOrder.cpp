#include "menubar/FocusOrder.h"

#include <QLayout>
#include <QWidget>

#include <unordered_set>
#include <vector>

namespace quorvello::FocusOrder {

namespace {

// The widgets under a view in the order of the screen, each once.
class Walk {
public:
    void widget(QWidget& widget)
    {
        if (!seen_.insert(&widget).second)
            return;
        if (widget.focusPolicy() & Qt::TabFocus)
            order.push_back(&widget);
        children(widget);
    }

    // The widget's layout in its order, then the children that no layout places (a scrolled view's content).
    void children(const QWidget& parent)
    {
        if (const QLayout* layout = parent.layout())
            items(*layout);
        for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                widget(*child);
    }

    std::vector<QWidget*> order;

private:
    void items(const QLayout& layout)
    {
        for (int index = 0; index < layout.count(); ++index) {
            QLayoutItem* item = layout.itemAt(index);
            if (QWidget* child = item->widget())
                widget(*child);
            else if (const QLayout* inner = item->layout())
                items(*inner);
        }
    }

    std::unordered_set<const QWidget*> seen_;
};

} // namespace

void arrange(QWidget& view)
{
    Walk walk;
    walk.children(view);
    for (std::size_t index = 1; index < walk.order.size(); ++index)
        QWidget::setTabOrder(walk.order[index - 1], walk.order[index]);
}

} // namespace quorvello::FocusOrder
