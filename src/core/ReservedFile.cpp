/*
 * Creates a temporary file beside the target, allocates its space at once, and later fills it and
 * renames it over the target. Objects come only from reserve(), which has done all that can fail
 * before constructing one. A non-empty temporary_ means a file is still to be removed, by commit()
 * on failure or by the destructor.
 */
#include "core/ReservedFile.h"

#include "core/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace quorvello {

std::unique_ptr<ReservedFile> ReservedFile::reserve(const std::filesystem::path& target, std::size_t room,
                                                    mode_t mode)
{
    // A name of its own: several replacements of one target may wait at once.
    std::string name = target.string() + ".tmpXXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return nullptr;
    // Read only now, because mkostemp has replaced the X's in `name`.
    const std::filesystem::path temporary = name;
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, unaffected
    // by the umask.
    if (::fchmod(fd.get(), mode) != 0 || ::posix_fallocate(fd.get(), 0, static_cast<off_t>(room)) != 0) {
        ::unlink(temporary.c_str());
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<ReservedFile>(new ReservedFile(target, temporary, std::move(fd)));
}

ReservedFile::ReservedFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(std::move(fd))
{
}

ReservedFile::~ReservedFile()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool ReservedFile::commit(std::string_view data)
{
    if (temporary_.empty())
        return false;
    // The content goes over the room taken, which is then cut to its size.
    const bool written = ::lseek(fd_.get(), 0, SEEK_SET) == 0 && Files::writeAll(fd_.get(), data)
        && ::ftruncate(fd_.get(), static_cast<off_t>(data.size())) == 0 && ::close(fd_.release()) == 0
        && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    // The first failing step stops the chain and the rename comes last, so the target is still
    // untouched here.
    if (!written)
        ::unlink(temporary_.c_str());
    // Marks the reservation as spent, after a failure too.
    temporary_.clear();
    // Closes the descriptor if the chain stopped before releasing it.
    fd_.reset();
    return written;
}

} // namespace quorvello
