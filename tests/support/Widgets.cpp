/*
 * Lets tests read and work a widget tree from within the process. The lookups walk the children of
 * a root and keep no state, so a call sees the tree as it is then. chooseInShownMenu chains
 * shownMenu and choose, turning their null and false into failure messages.
 */
#include "support/Widgets.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QVariant>

namespace quorvello::testing {

QString accessibleName(QWidget& widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QStringList shownNames(QWidget& root)
{
    QStringList names;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so a root that was never shown itself still
        // yields names.
        if (!widget->isVisibleTo(&root) || !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)))
            continue;
        if (const QString name = accessibleName(*widget); !name.isEmpty())
            names << name;
    }
    return names;
}

QWidget* shownSymbol(QWidget& root, const QString& symbol)
{
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (widget->isVisibleTo(&root) && widget->property("symbol").toString() == symbol)
            return widget;
    return nullptr;
}

QMenu* shownMenu(QWidget& root)
{
    for (QMenu* menu : root.findChildren<QMenu*>())
        if (menu->isVisible())
            return menu;
    return nullptr;
}

bool choose(QMenu& menu, const QString& item)
{
    for (QAction* action : menu.actions())
        if (action->text() == item) {
            menu.hide();
            // Handlers run inside trigger(), with the menu already hidden, so shownMenu no longer
            // finds it from there.
            action->trigger();
            return true;
        }
    return false;
}

::testing::AssertionResult chooseInShownMenu(QWidget& root, const QString& item)
{
    QMenu* menu = shownMenu(root);
    if (!menu)
        return ::testing::AssertionFailure() << "no menu shows for " << item.toStdString();
    if (!choose(*menu, item))
        return ::testing::AssertionFailure() << item.toStdString() << " is not in the menu";
    return ::testing::AssertionSuccess();
}

void settle()
{
    QApplication::sendPostedEvents();
    // Deferred deletions are asked for by type, because the plain call above leaves them pending
    // when no event loop runs.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void expectSizes(std::initializer_list<LayoutSize> sizes)
{
    // EXPECT_EQ carries on after a mismatch, so one call reports every size that is off.
    for (const LayoutSize& size : sizes)
        EXPECT_EQ(size.measured, size.expected) << size.what;
}

} // namespace quorvello::testing
