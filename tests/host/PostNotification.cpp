// Posts one notification on the session bus and then stays connected until it is killed, so that the bus can
// still be asked who posted it. Tests run it as another user.
// Usage: quorvello-post-notification <name> <user info as JSON> <file to create once posted>
#include "hostlinux/SessionBusNotifications.h"

#include <unistd.h>

#include <fstream>

int main(int argc, char** argv)
{
    using namespace quorvello;
    if (argc != 4)
        return 2;
    auto userInfo = JsonText::parse(argv[2]);
    auto bus = SessionBusNotifications::connect();
    if (!userInfo || !bus || !bus->post(argv[1], *userInfo))
        return 1;
    std::ofstream(argv[3]) << "posted\n";
    for (;;)
        ::pause();
}
