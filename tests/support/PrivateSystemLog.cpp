#include "support/PrivateSystemLog.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvello::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* logSocket = "/dev/log";

// Gives the new /dev what the computer's has, bound from `computers` (the computer's /dev, reached through a
// descriptor opened before the new one covered it): folders and files (devices) as bind mounts, links as links. A
// log socket of the computer's own stays out.
bool fill(const fs::path& computers)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(computers, error)) {
        const auto name = entry.path().filename();
        const fs::path place = fs::path("/dev") / name;
        if (name == "log")
            continue;
        if (entry.is_symlink(error)) {
            fs::create_symlink(fs::read_symlink(entry.path(), error), place, error);
            continue;
        }
        if (entry.is_directory(error))
            fs::create_directory(place, error);
        else
            std::ofstream{place};
        if (::mount(entry.path().c_str(), place.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return false;
    }
    return !error;
}

} // namespace

PrivateSystemLog::PrivateSystemLog()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    const UniqueFd computers(::open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC));
    devMounted_ = computers && ::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") == 0;
    if (!devMounted_ || !fill("/proc/self/fd/" + std::to_string(computers.get())))
        return;
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, logSocket, sizeof address.sun_path - 1);
    if (socket && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        socket_ = std::move(socket);
}

PrivateSystemLog::~PrivateSystemLog()
{
    if (devMounted_)
        ::umount2("/dev", MNT_DETACH);
}

std::vector<std::string> PrivateSystemLog::messages()
{
    char buffer[8192];
    for (ssize_t length; socket_ && (length = ::recv(socket_.get(), buffer, sizeof buffer, 0)) > 0;)
        messages_.emplace_back(buffer, static_cast<std::size_t>(length));
    return messages_;
}

} // namespace quorvello::testing
