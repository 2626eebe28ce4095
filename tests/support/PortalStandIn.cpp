#include "support/PortalStandIn.h"

#include "support/BusCall.h"

namespace quorvello::testing::PortalStandIn {

std::unique_ptr<ChildProcess> saying(const std::string& scheme)
{
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", QUORVELLO_PORTAL_STAND_IN, scheme});
}

bool steer(const std::string& method, std::vector<std::string> arguments)
{
    // Only whether an answer came is reported; its content is dropped. The bus name is the desktop
    // portal's own, the interface the test's.
    return busCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                   "org.quorvello.test.PortalStandIn", method, std::move(arguments))
        .has_value();
}

} // namespace quorvello::testing::PortalStandIn
