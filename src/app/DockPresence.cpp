/*
 * Turns the setting into an activation policy, looking through Qt's top-level windows before the
 * icon goes.
 */
#include "app/DockPresence.h"

#include <QApplication>
#include <QWidget>

namespace quorvello::DockPresence {

void apply(bool showInDock, Dock& dock)
{
    if (showInDock)
        dock.setActivationPolicy(RunningApps::ActivationPolicy::regular);
    else if (!ordinaryWindowShows())
        dock.setActivationPolicy(RunningApps::ActivationPolicy::accessory);
}

bool ordinaryWindowShows()
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Tool windows and popups have window types of their own, so comparing the whole type
        // leaves them out.
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)
            && !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    }
    return false;
}

} // namespace quorvello::DockPresence
