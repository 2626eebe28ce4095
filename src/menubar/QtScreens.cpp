/*
 * Turns Qt's current list of screens into Placement's records, afresh on each call.
 */
#include "menubar/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvello::QtScreens {

Placement::Screens read()
{
    // Null when Qt has no screens; the loop then adds nothing.
    const QScreen* primary = QGuiApplication::primaryScreen();
    Placement::Screens screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({.geometry = screen->geometry(),
                           .available = screen->availableGeometry(),
                           .ratio = screen->devicePixelRatio(),
                           .primary = screen == primary});
    return screens;
}

} // namespace quorvello::QtScreens
