/*
 * Gives tests folders and environment variables that are put back when their object ends, and
 * small helpers for files. ScopedEnv saves the old value in its constructor and restores it in its
 * destructor, so several on one name must end in reverse order. TempHome builds on both, and
 * blockStateFolder() acts on whatever folder StateFiles names at the time of the call.
 */
#include "support/TempDir.h"

#include "core/Files.h"
#include "platform/StateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quorvello::testing {

TempDir::TempDir(const std::string& prefix) : folder_(prefix)
{
    if (!folder_.made())
        throw std::runtime_error("mkdtemp failed");
}

// A test may have taken the folder's permissions away; the folder itself goes with `folder_`.
TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
{
    // Copied before setenv can invalidate the pointer. An unset variable leaves previous_ without
    // a value, unlike one set to "".
    if (const char* old = std::getenv(name_.c_str()))
        previous_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

void TempHome::blockStateFolder()
{
    const std::filesystem::path folder = StateFiles::dir();
    // The folder has to go first: a file cannot be opened for writing where a folder stands.
    std::filesystem::remove_all(folder);
    writeText(folder, "not a folder");
}

std::string readText(const std::filesystem::path& file)
{
    return Files::read(file).value_or("");
}

void writeText(const std::filesystem::path& file, const std::string& text, std::filesystem::perms mode)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // Comes after the writing, so that a mode without write permission, such as 0440, does not
    // hinder it, and the umask does not narrow the mode.
    std::filesystem::permissions(file, mode);
}

bool dateAt(const std::filesystem::path& entry, long long seconds)
{
    const timespec at[2] = {{seconds, 0}, {seconds, 0}};
    struct stat status{};
    return ::utimensat(AT_FDCWD, entry.c_str(), at, AT_SYMLINK_NOFOLLOW) == 0
        && ::lstat(entry.c_str(), &status) == 0 && status.st_mtim.tv_sec == seconds;
}

} // namespace quorvello::testing
