#include "support/WatcherStandIn.h"

#include "support/BusCall.h"

namespace quorvello::testing::WatcherStandIn {

std::unique_ptr<ChildProcess> start(bool panel)
{
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUORVELLO_WATCHER_STAND_IN, panel ? "panel" : "none"});
}

std::optional<Json> steer(const std::string& method, std::vector<std::string> arguments)
{
    return busCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.quorvello.test.Watcher", method,
                   std::move(arguments));
}

} // namespace quorvello::testing::WatcherStandIn
