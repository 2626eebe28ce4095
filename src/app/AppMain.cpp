#include "app/AppMain.h"

#include "app/AppDelegate.h"
#include "app/FatalSignals.h"
#include "app/QtLoop.h"
#include "app/QuitSignals.h"
#include "app/UnexpectedEnd.h"
#include "core/Inotify.h"
#include "host/Host.h"
#include "host/SystemLog.h"
#include "hostlinux/LinuxServices.h"
#include "hostlinux/LinuxUrlSession.h"
#include "menubar/AppIcon.h"
#include "menubar/KitStyle.h"

#include <QApplication>

#include <string>
#include <system_error>

namespace quorvello::AppMain {

int run(int argc, char** argv)
{
    UnexpectedEnd::logWhy();
    FatalSignals::catchThem();
    // Said once, whichever watcher first finds that the user has no change notice left for the app.
    Inotify::process().onShortage([](int error) {
        SystemLog::write("Quorvello: couldn't watch its files for changes (" + std::generic_category().message(error)
                         + "); it polls them instead");
    });
    QApplication application(argc, argv);
    QApplication::setStyle(new KitStyle);
    QApplication::setApplicationName("Quorvello");
    // A menu-bar app: closing its popover or any page quits nothing.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon::icon());
    SystemClock clock;
    QtLoop loop;
    // The app talks HTTP, for its alerts and the phone remote, serves its Shortcuts actions, shows in the Dock and
    // offers its icon to the desktop's tray over the session bus; the command-line roles do none of that.
    LinuxUrlSession http;
    LinuxShortcuts shortcuts;
    LinuxDock dock;
    LinuxStatusNotifier statusNotifier;
    const ScopedHost appServices(
        {.urlSession = &http, .shortcuts = &shortcuts, .dock = &dock, .statusNotifier = &statusNotifier});
    // Ended by a signal, the app quits as by its menu: the engine puts back what it changed, and it exits with 0.
    QuitSignals quitSignals(loop, [] { QCoreApplication::quit(); });
    AppDelegate delegate(clock, loop, static_cast<std::size_t>(argc));
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    return QApplication::exec();
}

} // namespace quorvello::AppMain
