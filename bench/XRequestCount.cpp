/*
 * Stands between X clients and a running X server: clients connect to a socket under a spare
 * display number, and one thread passes the bytes both ways while counting requests, replies and
 * round trips. relay() polls the sockets, pass() moves one bufferful along with its descriptors,
 * and Framing cuts the same bytes into protocol units and reports them to their Connection. The
 * connections live in the relay thread alone, while the counts are atomics that outlast them. The
 * destructor stops and joins that thread before the socket's path is removed.
 */
#include "XRequestCount.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvello::bench {

namespace {

std::string socketOf(int number)
{
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Rounds up to a multiple of four, the protocol's padding: 18 becomes 21 and, with the low two
// bits cleared, 20; 16 stays 16.
int pad(int length)
{
    return (length + 3) & ~3;
}

// One direction of a connection, read as the protocol frames it: the first message (the client's setup, or the
// server's answer to it), then units whose size their header gives. `unit` is told of each unit's header.
class Framing {
public:
    // The bytes of a header that give a unit's size, and the size from them (0 while more are needed).
    using Size = std::size_t (*)(const std::vector<unsigned char>& header, bool bigEndian);
    using Unit = void (*)(void* context, const std::vector<unsigned char>& header);

    Framing(Size first, Size next, Unit unit, void* context)
        : first_(first), next_(next), unit_(unit), context_(context)
    {
    }

    // Takes the stream in slices of whatever length, since a read may end in the middle of a unit;
    // the state between calls is the header so far and the bytes still to skip. A request of 3
    // words is known after 4 bytes, and the other 8 are skipped without being stored.
    void take(const unsigned char* bytes, std::size_t length, bool bigEndian)
    {
        while (length > 0) {
            if (skip_ > 0) {
                const std::size_t skipped = std::min(skip_, length);
                skip_ -= skipped;
                bytes += skipped;
                length -= skipped;
                continue;
            }
            header_.push_back(*bytes++);
            --length;
            // Asked again after each byte, so the header handed on is the shortest one that
            // settles the size.
            const std::size_t size = (started_ ? next_ : first_)(header_, bigEndian);
            if (size == 0)
                continue;
            // The first message only sets started_ and is not reported, which keeps the connection
            // setup out of the counts.
            if (started_)
                unit_(context_, header_);
            started_ = true;
            // The size includes the header bytes already taken, so just the remainder is skipped.
            skip_ = size - header_.size();
            header_.clear();
        }
    }

private:
    Size first_;
    Size next_;
    Unit unit_;
    void* context_;
    bool started_ = false;
    std::vector<unsigned char> header_;
    std::size_t skip_ = 0;
};

// Reads `width` bytes, at most four, as an unsigned number; the caller makes sure they are there.
// The bytes 01 02 give 258 in big-endian order and 513 in little-endian.
std::uint32_t number(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t width, bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * (bigEndian ? width - 1 - i : i));
    return value;
}

// The client's setup: 12 bytes, then the authorisation's name and data, each padded.
std::size_t clientSetup(const std::vector<unsigned char>& header, bool bigEndian)
{
    if (header.size() < 12)
        return 0;
    // The two lengths stand at bytes 6 and 8: a name of 18 bytes with 16 bytes of data makes 12 +
    // 20 + 16 = 48.
    return 12 + pad(static_cast<int>(number(header, 6, 2, bigEndian)))
        + pad(static_cast<int>(number(header, 8, 2, bigEndian)));
}

// A request: its length in words, or with BIG-REQUESTS a length of 0 and the length in the next four bytes.
std::size_t request(const std::vector<unsigned char>& header, bool bigEndian)
{
    if (header.size() < 4)
        return 0;
    const std::uint32_t words = number(header, 2, 2, bigEndian);
    if (words != 0)
        return 4 * std::size_t{words};
    if (header.size() < 8)
        return 0;
    // The long length counts the whole request, its own four bytes included, so nothing is added.
    return 4 * std::size_t{number(header, 4, 4, bigEndian)};
}

// The server's answer to the setup: 8 bytes, then as many words as they say.
std::size_t serverSetup(const std::vector<unsigned char>& header, bool bigEndian)
{
    if (header.size() < 8)
        return 0;
    return 8 + 4 * std::size_t{number(header, 6, 2, bigEndian)};
}

// A reply, an error or an event: 32 bytes, a reply and a generic event (35) more words as they say.
std::size_t fromServer(const std::vector<unsigned char>& header, bool bigEndian)
{
    if (header.size() < 8)
        return 0;
    // The top bit marks an event that another client sent; without it the code is the plain
    // event's.
    const int kind = header[0] & 0x7F;
    if (kind == 1 || kind == 35)
        return 32 + 4 * std::size_t{number(header, 4, 4, bigEndian)};
    return 32;
}

// A relayed connection and its counts.
struct Connection {
    UniqueFd client;
    UniqueFd server;
    // Chosen by the client in its setup and used for both directions, as the server answers in the
    // client's byte order.
    bool bigEndian = false;
    // Set by a request and cleared by a reply, so that a burst counts once: three requests
    // followed by two replies are two replies but one round trip.
    bool asked = false;
    std::atomic<std::uint64_t>* requests;
    std::atomic<std::uint64_t>* replies;
    std::atomic<std::uint64_t>* roundTrips;
    // Both framings keep `this` as their context, so a Connection must stay at its address;
    // relay() holds it through a unique_ptr for that reason.
    Framing up{clientSetup, request, [](void* self, const std::vector<unsigned char>&) {
                   auto& connection = *static_cast<Connection*>(self);
                   ++*connection.requests;
                   connection.asked = true;
               },
               this};
    Framing down{serverSetup, fromServer, [](void* self, const std::vector<unsigned char>& header) {
                     auto& connection = *static_cast<Connection*>(self);
                     if (header[0] != 1)
                         return;
                     ++*connection.replies;
                     if (connection.asked)
                         ++*connection.roundTrips;
                     connection.asked = false;
                 },
                 this};

    Connection(UniqueFd client, UniqueFd server, std::atomic<std::uint64_t>* requests,
               std::atomic<std::uint64_t>* replies, std::atomic<std::uint64_t>* roundTrips)
        : client(std::move(client)), server(std::move(server)), requests(requests), replies(replies),
          roundTrips(roundTrips)
    {
    }
};

UniqueFd connectTo(const std::string& path)
{
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is left alone, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return socket;
}

// Passes what one side sent to the other, with the descriptors sent along (shared memory for pictures); false once
// that side closed.
bool pass(int from, int to, Framing& framing, bool& bigEndian, bool fromClient, bool& orderKnown)
{
    std::array<unsigned char, 65536> buffer{};
    iovec data{buffer.data(), buffer.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 16)> control{};
    msghdr received{};
    received.msg_iov = &data;
    received.msg_iovlen = 1;
    received.msg_control = control.data();
    received.msg_controllen = control.size();
    // The flag marks descriptors received here close-on-exec, so that a program started meanwhile
    // does not inherit them.
    const ssize_t got = ::recvmsg(from, &received, MSG_CMSG_CLOEXEC);
    if (got <= 0)
        return false;
    // The first byte a client sends names its byte order, 'B' for big-endian. It must be known
    // before the framing reads a length, and the server does not speak before the client's setup.
    if (fromClient && !orderKnown) {
        bigEndian = buffer[0] == 'B';
        orderKnown = true;
    }
    framing.take(buffer.data(), static_cast<std::size_t>(got), bigEndian);
    std::vector<int> descriptors;
    for (cmsghdr* header = CMSG_FIRSTHDR(&received); header; header = CMSG_NXTHDR(&received, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            // cmsg_len covers the control header too; taking off CMSG_LEN(0) leaves the
            // descriptors' bytes alone.
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const auto* passed = reinterpret_cast<const int*>(CMSG_DATA(header));
            descriptors.insert(descriptors.end(), passed, passed + count);
        }
    // Closed once passed on.
    const std::vector<UniqueFd> owned(descriptors.begin(), descriptors.end());
    bool sent = true;
    for (ssize_t done = 0; sent && done < got;) {
        iovec rest{buffer.data() + done, static_cast<std::size_t>(got - done)};
        msghdr message{};
        message.msg_iov = &rest;
        message.msg_iovlen = 1;
        std::array<char, CMSG_SPACE(sizeof(int) * 16)> along{};
        // The descriptors go with the first piece; sent again with the rest after a short write,
        // they would reach the receiver twice.
        if (done == 0 && !descriptors.empty()) {
            message.msg_control = along.data();
            message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
        }
        // Without MSG_NOSIGNAL, writing to a side that has gone would raise SIGPIPE and could end
        // the whole process.
        const ssize_t wrote = ::sendmsg(to, &message, MSG_NOSIGNAL);
        sent = wrote > 0;
        done += std::max<ssize_t>(wrote, 0);
    }
    // A failed write also gives false, and the connection is then dropped.
    return sent;
}

} // namespace

// The display must begin with its colon: ":1.0" loses it and stoi stops at the dot, giving 1.
// Other forms, such as one with a host name, make stoi throw.
XRequestCount::XRequestCount(const std::string& display) : target_(socketOf(std::stoi(display.substr(1))))
{
    listening_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // An empty display_ means no number was found yet, so the first successful bind ends the
    // search. A path that exists is passed over, even if nobody listens there.
    for (int candidate = 400; candidate < 1000 && display_.empty(); ++candidate) {
        const std::string path = socketOf(candidate);
        if (std::filesystem::exists(path))
            continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            display_ = ":" + std::to_string(candidate);
            socketPath_ = path;
        }
    }
    int stop[2] = {-1, -1};
    if (display_.empty() || ::listen(listening_.get(), 16) != 0 || ::pipe2(stop, O_CLOEXEC) != 0)
        throw std::runtime_error("no display number to relay from");
    stopRead_.reset(stop[0]);
    stopWrite_.reset(stop[1]);
    // Started last, because the thread uses the listening socket and the stop pipe at once.
    thread_ = std::thread([this] { relay(); });
}

XRequestCount::~XRequestCount()
{
    const char stop = 0;
    // The byte makes the pipe readable and so wakes the poll, which has no timeout. The join must
    // follow before the members go, as the thread uses the sockets and counts.
    [[maybe_unused]] const auto told = ::write(stopWrite_.get(), &stop, 1);
    thread_.join();
    ::unlink(socketPath_.c_str());
}

void XRequestCount::relay()
{
    struct Side {
        std::unique_ptr<Connection> connection;
        bool orderKnown = false;
    };
    std::vector<Side> sides;
    for (;;) {
        // Rebuilt for each poll, since connections come and go: the stop pipe, the listening
        // socket, then a client and server pair for each connection.
        std::vector<pollfd> watched{{stopRead_.get(), POLLIN, 0}, {listening_.get(), POLLIN, 0}};
        for (const Side& side : sides) {
            watched.push_back({side.connection->client.get(), POLLIN, 0});
            watched.push_back({side.connection->server.get(), POLLIN, 0});
        }
        // An interrupted poll has filled in nothing, so the round starts over.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents != 0)
            return;
        if (watched[1].revents & POLLIN) {
            UniqueFd client(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            UniqueFd server = client ? connectTo(target_) : UniqueFd();
            if (server)
                sides.push_back({std::make_unique<Connection>(std::move(client), std::move(server), &requests_,
                                                              &replies_, &roundTrips_)});
        }
        std::vector<Side> open;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Connection& c = *sides[i].connection;
            const short fromClient = watched[2 + 2 * i].revents;
            const short fromServer = watched[3 + 2 * i].revents;
            bool& orderKnown = sides[i].orderKnown;
            const bool alive =
                (fromClient == 0 || pass(c.client.get(), c.server.get(), c.up, c.bigEndian, true, orderKnown))
                && (fromServer == 0 || pass(c.server.get(), c.client.get(), c.down, c.bigEndian, false, orderKnown));
            if (alive)
                open.push_back(std::move(sides[i]));
        }
        // Connections not moved to `open` are destroyed here, which closes both their sockets and
        // lets the remaining side see the end.
        sides = std::move(open);
    }
}

} // namespace quorvello::bench
