/*
 * Builds an icon-only button whose click runs the given action; tool tip and accessible name stand
 * in for the missing label.
 */
#include "menubar/RemoveButton.h"

namespace quorvello {

Button* RemoveButton::make(std::function<void()> action)
{
    auto* button = new Button("", Button::Style::plain);
    button->setSymbol("minus.circle.fill", symbolPoints);
    button->setTone(Tone::secondary);
    button->setToolTip("Remove");
    button->setAccessibleName("Remove");
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

} // namespace quorvello
