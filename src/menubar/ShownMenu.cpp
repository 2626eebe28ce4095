/*
 * Walks a QMenu and its submenus to hand out their items as plain data and to find an action again
 * by title or by position. The listing keeps separators and the order of the menu's actions, so an
 * index into it is the index the lookup by position takes, as long as the menu has not changed in
 * between.
 */
#include "menubar/ShownMenu.h"

namespace quorvello::ShownMenu {

namespace {

// The title as a menu shows it: "&&" is a literal "&", a single "&" marks the mnemonic and is not shown.
std::string shown(const QAction& action)
{
    const QString text = action.text();
    QString title;
    // "Save && &Quit" comes out as "Save & Quit": at each "&" the loop steps on and adds the
    // character after it. A lone "&" at the very end stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        title += text[i];
    }
    return title.toStdString();
}

} // namespace

std::vector<MenuItem> items(const QMenu& menu)
{
    std::vector<MenuItem> all;
    for (const QAction* action : menu.actions()) {
        MenuItem item;
        if (action->isSeparator()) {
            item.separator = true;
            all.push_back(std::move(item));
            continue;
        }
        item.title = shown(*action);
        item.checked = action->isChecked();
        item.enabled = action->isEnabled();
        if (const QMenu* submenu = action->menu())
            item.submenu = items(*submenu);
        all.push_back(std::move(item));
    }
    return all;
}

QAction* find(const QMenu& menu, const std::string& title)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // A submenu is searched before the items after it, so of equal titles the first from the
        // top wins.
        if (const QMenu* submenu = action->menu()) {
            if (QAction* inner = find(*submenu, title))
                return inner;
        } else if (shown(*action) == title) {
            return action;
        }
    }
    return nullptr;
}

QAction* at(const QMenu& menu, const std::vector<std::size_t>& place)
{
    const QMenu* within = &menu;
    QAction* found = nullptr;
    for (const std::size_t index : place) {
        // The place goes on below an item that has no submenu.
        if (!within)
            return nullptr;
        const QList<QAction*> actions = within->actions();
        if (index >= static_cast<std::size_t>(actions.size()))
            return nullptr;
        found = actions[static_cast<qsizetype>(index)];
        within = found->menu();
    }
    // An empty place leaves found null and so gives nothing.
    return found && !found->isSeparator() && !found->menu() ? found : nullptr;
}

} // namespace quorvello::ShownMenu
