#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace quorvello::testing {

// How wide the panel shows its tabs.
constexpr int panelWidth = 288;

// What assistive technology reads as the widget's name: for controls, their visible title.
QString accessibleName(QWidget& widget);
// The first widget under `root` of type T, shown or not, whose accessible name is `name`; null when none.
template <typename T = QWidget>
T* named(QWidget& root, const QString& name)
{
    for (T* widget : root.findChildren<T*>())
        if (accessibleName(*widget) == name)
            return widget;
    return nullptr;
}
// The accessible names of the widgets under `root` that a person sees now, in the order of the widget tree.
QStringList shownNames(QWidget& root);
// The first widget under `root` showing a symbol of that name; null when none shows.
QWidget* shownSymbol(QWidget& root, const QString& symbol);
// The menu under `root` that shows now, popped up by a button; null when none shows.
QMenu* shownMenu(QWidget& root);
// Chooses the item of that text in the menu, closing the menu first as a click does; false when no item has it.
bool choose(QMenu& menu, const QString& item);
// Chooses the item of that text in the menu that shows under `root`; fails, saying so, when no menu shows or the menu
// has no such item.
::testing::AssertionResult chooseInShownMenu(QWidget& root, const QString& item);
// A length in a layout as measured on the widgets, and the one the layout is meant to give.
struct LayoutSize {
    const char* what;
    int measured;
    int expected;
};
// Each size measures what it is meant to.
void expectSizes(std::initializer_list<LayoutSize> sizes);
// Runs Qt's posted events (layouts, deferred deletions), as the app's loop would between two turns.
void settle();

} // namespace quorvello::testing
