/*
 * Makes inotify instances scarce for a test and measures what is left. A test may first enter a
 * user namespace with a small limit of its own, then let a helper process use up the instances.
 * That order matters, since the helper takes from the namespace it is started in.
 */
#include "support/InotifyShortage.h"

#include "core/UniqueFd.h"
#include "support/Eventually.h"

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvello::testing {

namespace {

// The flush comes before the check because the kernel's refusal of a /proc write shows only once
// the buffer is written.
bool writeFile(const char* path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

} // namespace

bool inotifyInstanceLeft()
{
    return UniqueFd(::inotify_init1(IN_CLOEXEC)) || errno != EMFILE;
}

int inotifyInstancesOf(pid_t pid)
{
    int count = 0;
    std::error_code error;
    // A process that has gone gives an end iterator rather than an exception, so its count is 0.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        count += std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify";
    return count;
}

OwnUserNamespace::OwnUserNamespace(int instances)
{
    // Root inside is root outside: the test's files keep their owner. A process may map its own ids, once it gave
    // up changing its supplementary groups.
    entered_ = ::geteuid() == 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0
        && writeFile("/proc/self/setgroups", "deny") && writeFile("/proc/self/uid_map", "0 0 1")
        && writeFile("/proc/self/gid_map", "0 0 1")
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && writeFile("/proc/sys/user/max_inotify_instances", std::to_string(instances));
}

InotifyHoard::InotifyHoard(std::size_t left) : dir_("quorvello-hoard")
{
    const auto ready = dir_ / "ready";
    helper_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUORVELLO_TAKE_INOTIFY, ready.string(), std::to_string(left)});
    // A helper that ends early shows as a zombie, which cuts the wait short; without the ready
    // file, the read leaves taken_ at -1.
    if (eventually([&] { return std::filesystem::exists(ready) || helper_->state() == "Z"; },
                   std::chrono::seconds(30)))
        std::ifstream(ready) >> taken_;
}

} // namespace quorvello::testing
