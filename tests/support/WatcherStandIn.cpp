#include "support/WatcherStandIn.h"

#include "support/BusCall.h"

namespace quorvello::testing::WatcherStandIn {

std::unique_ptr<ChildProcess> start(Mode mode)
{
    // Indexed by the value of Mode, so the order must match the enumerators: Mode::silent is 2 and
    // picks "silent".
    const char* modes[] = {"panel", "none", "silent"};
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUORVELLO_WATCHER_STAND_IN, modes[static_cast<int>(mode)]});
}

std::unique_ptr<ChildProcess> reader(const std::string& service, bool all)
{
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUORVELLO_WATCHER_STAND_IN, "read", service, all ? "GetAll" : "Get"});
}

std::optional<Json> steer(const std::string& method, std::vector<std::string> arguments)
{
    return busCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.quorvello.test.Watcher", method,
                   std::move(arguments));
}

} // namespace quorvello::testing::WatcherStandIn
