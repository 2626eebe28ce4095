#include "support/PortalStandIn.h"

#include "support/RunProgram.h"

namespace quorvello::testing::PortalStandIn {

std::unique_ptr<ChildProcess> saying(const std::string& scheme)
{
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", QUORVELLO_PORTAL_STAND_IN, scheme});
}

bool steer(const std::string& method, std::vector<std::string> arguments)
{
    std::vector<std::string> command{"/usr/bin/busctl",
                                     "--user",
                                     "--auto-start=no",
                                     "call",
                                     "org.freedesktop.portal.Desktop",
                                     "/org/freedesktop/portal/desktop",
                                     "org.quorvello.test.PortalStandIn",
                                     method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command).status == 0;
}

} // namespace quorvello::testing::PortalStandIn
