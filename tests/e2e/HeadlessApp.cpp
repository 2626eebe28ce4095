// The app's command center without its user interface, for tests that drive it from outside: an active engine on
// the system clock and a poll loop, serving requests on the session bus, in the HOME and on the emulated machine
// (QUORVELLO_ROOT) it is started with. It records itself as the running app once it serves, and a "quit" request
// ends it through the engine's shutdown, with status 0.
// Usage: quorvello-headless-app [--setup-ready]
//   --setup-ready  stands for an app whose one-time setup works, so that holds are accepted.
#include "commands/CommandCenter.h"
#include "commands/Wire.h"
#include "core/PollLoop.h"
#include "engine/Engine.h"
#include "host/RunningApps.h"
#include "host/linux/SessionBusNotifications.h"

#include <cstring>

namespace {

using namespace quorvello;

// The popover and settings page have nothing to show here; quitting ends the loop.
class Headless final : public AppControls {
public:
    explicit Headless(PollLoop& loop) : loop_(loop) {}
    void showPopover() override {}
    void showSettings() override {}
    void terminate() override { loop_.quit(); }

private:
    PollLoop& loop_;
};

} // namespace

int main(int argc, char** argv)
{
    SystemClock clock;
    PollLoop loop;
    auto bus = SessionBusNotifications::connect();
    if (!bus)
        return 1;
    auto engine = Engine::create(clock, loop, false);
    if (argc > 1 && std::strcmp(argv[1], "--setup-ready") == 0) {
        engine->setupReady = true;
        engine->evaluate();
    }
    Headless controls(loop);
    auto center = CommandCenter::create(engine, controls, loop, *bus);
    if (!RunningApps::registerSelf(Wire::bundleIdentifier, "/Applications/Quorvello.app"))
        return 1;
    loop.run();
    engine->shutdown();
    return 0;
}
