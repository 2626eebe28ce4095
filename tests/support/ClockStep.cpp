/*
 * Gives the process its own mount namespace and /dev/shm, then lays an edited copy of /proc/stat
 * over the kernel's; step() mounts only if the constructor's setup succeeded.
 */
#include "support/ClockStep.h"

#include "core/Text.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace quorvello::testing {

ClockStep::ClockStep()
{
    // The order matters: the mounts are made private only inside the new namespace, and before the
    // tmpfs, which could otherwise spread to the namespace left behind.
    ready_ = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

ClockStep::~ClockStep()
{
    if (stepped_)
        ::umount2("/proc/stat", MNT_DETACH);
    if (ready_)
        ::umount2("/dev/shm", MNT_DETACH);
}

bool ClockStep::step(std::chrono::seconds by)
{
    constexpr std::string_view bootTime = "btime ";
    // Uncovers the kernel's file before it is read, so steps do not add up: 60 and then 10 gives
    // btime plus 10.
    if (stepped_)
        ::umount2("/proc/stat", MNT_DETACH);
    stepped_ = false;
    const std::string stat = readText("/proc/stat");
    std::string copy;
    for (const std::string_view line : Text::pieces(stat, "\n")) {
        if (line.starts_with("processes "))
            continue;
        if (line.starts_with(bootTime))
            copy += std::string(bootTime)
                + std::to_string(std::stoll(std::string(line.substr(bootTime.size()))) + by.count()) + "\n";
        else
            copy += std::string(line) + "\n";
    }
    const auto file = folder_ / "stat";
    writeText(file, copy);
    stepped_ = ready_ && ::mount(file.c_str(), "/proc/stat", nullptr, MS_BIND, nullptr) == 0;
    return stepped_;
}

} // namespace quorvello::testing
