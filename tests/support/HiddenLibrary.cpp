/*
 * Covers a library's file with an empty one by a bind mount in a private mount namespace.
 */
#include "support/HiddenLibrary.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvello::testing {

HiddenLibrary::HiddenLibrary(const std::filesystem::path& file)
{
    std::error_code error;
    covered_ = std::filesystem::canonical(file, error);
    const auto empty = folder_ / "empty";
    writeText(empty, "");
    // The tree turns private before the bind, since on a shared mount the cover would spread
    // outside the namespace.
    ready_ = !error && ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(empty.c_str(), covered_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

HiddenLibrary::~HiddenLibrary()
{
    if (ready_)
        ::umount2(covered_.c_str(), MNT_DETACH);
}

} // namespace quorvello::testing
