/*
 * Tells whether the machine has a default route, follows changes of that, and lists the IPv4
 * addresses of its interfaces. The kernel's notifications serve as a mere signal: RoutePathMonitor
 * throws their contents away and has currentPath() read the whole routing table over a socket of
 * its own, so no state is pieced together from single messages. The first report is posted to the
 * loop, so that it comes without waiting for a change.
 */
#include "hostlinux/LinuxServices.h"

#include "core/UniqueFd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace quorvello {

namespace {

// A routing socket of the kernel, bound to the notification groups given (none: for requests only).
UniqueFd routeSocket(unsigned groups)
{
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return {};
    // The port id stays 0, which lets the kernel choose one for each socket, so that several can
    // be open at once.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

// A route of the main table to anywhere, over a link that is up.
bool isDefaultRoute(const nlmsghdr* header)
{
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    // A destination of length 0 matches every address. The type leaves out default entries that
    // refuse traffic, such as unreachable ones.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return false;
    if (route->rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN))
        return false;
    // This field has eight bits. A table such as 1000 does not fit and comes in the RTA_TABLE
    // attribute, which therefore wins.
    unsigned table = route->rtm_table;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == RTA_TABLE)
            table = *static_cast<const std::uint32_t*>(RTA_DATA(attribute));
    return table == RT_TABLE_MAIN;
}

// The path as the routing table has it now; nothing when the kernel cannot be asked.
std::optional<NetworkPath> currentPath()
{
    UniqueFd fd = routeSocket(0);
    if (!fd)
        return std::nullopt;
    // Bounds each wait for the kernel to a second, as the monitor calls this on its loop; a wait
    // that runs out ends in nothing.
    const timeval limit{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // With the dump flag, no family given means the routes of IPv4 and IPv6 alike.
    request.route.rtm_family = AF_UNSPEC;
    if (::send(fd.get(), &request, request.header.nlmsg_len, 0) < 0)
        return std::nullopt;

    NetworkPath path;
    // Aligned because the message headers are read in place. A datagram longer than the buffer
    // would lose its end.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        auto length = static_cast<std::size_t>(got);
        // A datagram can hold several messages and a dump can span several datagrams, so only
        // NLMSG_DONE completes the answer. A failure before it gives nothing, not a path judged
        // from half a table.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            if (header->nlmsg_type == NLMSG_DONE)
                return path;
            if (header->nlmsg_type == RTM_NEWROUTE && isDefaultRoute(header))
                path.satisfied = true;
        }
    }
}

// Follows the kernel's notifications of links and routes and reports the path after each batch of them.
class RoutePathMonitor final : public Registration {
public:
    RoutePathMonitor(Loop& loop, UniqueFd events, std::function<void(const NetworkPath&)> onUpdate)
        : events_(std::move(events)), onUpdate_(std::move(onUpdate))
    {
        // The task may still be waiting when the monitor is destroyed; alive_ is gone by then,
        // lock() gives null and `this` is not touched.
        loop.post([this, alive = std::weak_ptr<void>(alive_)] {
            if (alive.lock())
                report();
        });
        // Draining comes first: a change that arrives during the report then leaves the socket
        // readable and brings another report. The other way round it could be thrown away
        // unreported.
        watch_ = loop.watch(events_.get(), [this] {
            drain();
            report();
        });
    }

private:
    void drain()
    {
        char buffer[8192];
        for (;;) {
            // The socket itself is a blocking one; MSG_DONTWAIT makes the loop end once nothing is
            // left.
            ssize_t got = ::recv(events_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            // ENOBUFS: notifications were lost, which the report that follows makes good.
            if (got > 0 || (got < 0 && (errno == EINTR || errno == ENOBUFS)))
                continue;
            return;
        }
    }

    void report()
    {
        // When the kernel cannot be asked, no update goes out and the last path reported stands.
        if (auto path = currentPath())
            onUpdate_(*path);
    }

    UniqueFd events_;
    std::function<void(const NetworkPath&)> onUpdate_;
    std::shared_ptr<void> alive_ = std::make_shared<char>();
    // Declared last and so destroyed first, before the descriptor and the callback that its task
    // uses.
    ScopedTask watch_;
};

} // namespace

std::unique_ptr<Registration> LinuxNetworkMonitor::monitorPath(Loop& loop,
                                                               std::function<void(const NetworkPath&)> onUpdate)
{
    // Links are followed too, since isDefaultRoute() also goes by the state of a route's link.
    UniqueFd events = routeSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    if (!events)
        return nullptr;
    return std::make_unique<RoutePathMonitor>(loop, std::move(events), std::move(onUpdate));
}

std::optional<std::vector<InterfaceAddress>> LinuxNetworkMonitor::ipv4Addresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    // Frees the whole list through its head, on an exception as well.
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    std::vector<InterfaceAddress> result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (entry->ifa_name && entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            result.push_back(
                {entry->ifa_name, ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr)});
    return result;
}

} // namespace quorvello
