/*
 * Gives a button a pop-up menu whose items are made at each opening: a click pops it up, and
 * aboutToShow empties and refills it first.
 */
#include "menubar/MenuButton.h"

#include "menubar/Symbol.h"

namespace quorvello {

QMenu* MenuButton::attach(Button& button, std::function<void(QMenu& menu)> fill)
{
    auto* menu = new QMenu(&button);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] {
        // Deletes the actions the menu owns from its last opening, so a pointer that addItem
        // returned is good only until the next one.
        menu->clear();
        fill(*menu);
    });
    QObject::connect(&button, &QAbstractButton::clicked, menu,
                     [&button, menu] { menu->popup(button.mapToGlobal(QPoint(0, button.rect().bottom() + 1))); });
    return menu;
}

QAction* MenuButton::addItem(QMenu& menu, const QString& title, bool checked, std::function<void()> chosen)
{
    QAction* action = menu.addAction(Controls::literalTitle(title));
    if (checked)
        action->setIcon(QIcon(QPixmap::fromImage(Symbols::image(
            "checkmark", checkmarkPoints, Tones::color(Tone::primary, menu.palette()), menu.devicePixelRatioF()))));
    QObject::connect(action, &QAction::triggered, &menu, std::move(chosen));
    return action;
}

} // namespace quorvello
