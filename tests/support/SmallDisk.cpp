/*
 * Makes writes fail for tests in three ways: a tiny tmpfs that can be filled up, the immutable
 * flag on a folder, and a preloaded library told by a file which operations to disturb. The first
 * two need root and record whether their setup took hold, so that their destructors undo nothing
 * that was not done. Whatever fills the tmpfs lies in one subfolder, so free() has a single folder
 * to remove.
 */
#include "support/SmallDisk.h"

#include "core/UniqueFd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quorvello::testing {

namespace {

// Sets or takes off the immutable flag of the folder; false when it could not be changed.
bool markImmutable(const std::filesystem::path& folder, bool on)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    // Changes one bit of the flags just read, so that the folder's other attributes stay as they
    // were.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// A megabyte and a few hundred files: room for a state folder, quickly filled.
constexpr const char* options = "size=1m,nr_inodes=256,mode=0700";

std::filesystem::path fillings(const std::filesystem::path& over)
{
    return over / ".filling";
}

} // namespace

SmallDisk::SmallDisk(std::filesystem::path over) : over_(std::move(over))
{
    // The order matters: the namespace comes first, then its mounts are made private, as a mount
    // under a shared one would spread back to the namespace it was copied from. The first failure
    // ends the chain and leaves mounted_ false.
    mounted_ = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", over_.c_str(), "tmpfs", 0, options) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(over_.c_str(), MNT_DETACH);
}

namespace {

// Makes empty files in the folder until no more can be made; gives how many there are.
int takeFiles(const std::filesystem::path& folder)
{
    int files = 0;
    for (;; ++files) {
        UniqueFd file(::open((folder / std::to_string(files)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        // A name that exists from an earlier filling is counted and passed over; another error,
        // such as no inode left, ends the loop.
        if (!file && errno != EEXIST)
            return files;
    }
}

} // namespace

void SmallDisk::fill(std::size_t leaving) const
{
    const auto folder = fillings(over_);
    std::filesystem::create_directory(folder);
    // Opened before takeFiles() runs, while there is still an inode for it.
    UniqueFd bytes(::open((folder / "bytes").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const std::string block(4096, 'x');
    while (bytes && ::write(bytes.get(), block.data(), block.size()) > 0) {
    }
    const int files = takeFiles(folder);
    if (leaving == 0)
        return;
    std::error_code ignored;
    const auto size = std::filesystem::file_size(folder / "bytes", ignored);
    // Rounds up to whole pages: 5000 gives 9095 / 4096 = 2 pages, 8192 bytes. A file smaller than
    // that is cut to nothing.
    const std::size_t pages = (leaving + 4095) / 4096 * 4096;
    std::filesystem::resize_file(folder / "bytes", size > pages ? size - pages : 0, ignored);
    // Frees the inodes of the last 16 names: of 240 files, 224 to 239 go.
    for (int n = std::max(0, files - 16); n < files; ++n)
        std::filesystem::remove(folder / std::to_string(n), ignored);
}

void SmallDisk::fillFiles() const
{
    std::filesystem::create_directory(fillings(over_));
    takeFiles(fillings(over_));
}

bool SmallDisk::readOnly(const std::filesystem::path& folder) const
{
    // Two calls, because a new bind mount ignores MS_RDONLY; the remount then applies it to this
    // mount alone, not to the whole tmpfs.
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0
        && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void SmallDisk::writable(const std::filesystem::path& folder) const
{
    ::umount2(folder.c_str(), MNT_DETACH);
}

void SmallDisk::free() const
{
    std::error_code ignored;
    std::filesystem::remove_all(fillings(over_), ignored);
}

ImmutableFolder::ImmutableFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    set_ = ::geteuid() == 0 && markImmutable(folder_, true);
}

ImmutableFolder::~ImmutableFolder()
{
    clear();
}

void ImmutableFolder::clear()
{
    // Stays true when the flag could not be taken off, so the destructor tries again; after a
    // success, another call does nothing.
    if (set_)
        set_ = !markImmutable(folder_, false);
}

FailingWrites::FailingWrites(const std::string& entries)
    : folder_("quorvello-failing-disk"),
      preload_("LD_PRELOAD", QUORVELLO_FAILING_DISK_LIBRARY),
      entries_("QUORVELLO_FAILING_DISK", (folder_.path() / "failing").string())
{
    writeText(folder_.path() / "failing", entries);
}

void FailingWrites::mend() const
{
    // Emptying the file reaches programs that already run, whose environment can no longer be
    // changed from here.
    writeText(folder_.path() / "failing", "");
}

} // namespace quorvello::testing
