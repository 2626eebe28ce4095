// A disk that fails some writes, for a program started with this library in LD_PRELOAD: rename(2) and fsync(2) fail
// with EIO, and open(2) with EMFILE, EIO or EOPNOTSUPP, for the files that the file named by QUORVELLO_FAILING_DISK
// lists, and act as usual for every other file. The list is read at every call, so a test can mend the disk while the
// program runs. It holds entries separated by blanks, each "rename:<name>" (a rename onto a file of that name fails),
// "fsync:<name>" (flushing the file, or a temporary one "<name>.tmp<pid>" written to replace it, fails), "open:<name>"
// (opening the file, not a temporary one beside it, fails as when the program has run out of descriptors),
// "read:<name>" (opening the file to read it fails with EIO, as a network home's may at log-in), "unnamed:<name>"
// (making a file without a name, O_TMPFILE, in the folder of that name fails, as on the file systems that have none:
// NFS, SMB, eCryptfs, most FUSE ones), "exchange:<name>" (exchanging the names of a file and the file of that name,
// renameat2(2) with RENAME_EXCHANGE, fails with ENOSYS, as on an older kernel or in a sandbox that refuses the call)
// or "slow:<name>" (flushing the file, or a temporary one written to replace it, takes 50 ms longer, as on a slow
// disk; "slow<milliseconds>:<name>" that much longer, so that a test can act while the flush is held).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The argument of the first entry "<call><argument>:<name>" that names the file, or a temporary file beside it when
// `temporaries`; the argument is digits, or none. Nothing when no entry does.
std::optional<std::string> entryFor(std::string_view call, std::string_view path, bool temporaries)
{
    const char* list = std::getenv("QUORVELLO_FAILING_DISK");
    if (!list)
        return std::nullopt;
    std::string entries;
    if (FILE* read = std::fopen(list, "re")) {
        char buffer[1024];
        entries.append(buffer, std::fread(buffer, 1, sizeof buffer, read));
        std::fclose(read);
    }
    const std::string_view file = baseName(path);
    std::string_view rest = entries;
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" \n");
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto colon = entry.find(':');
        if (!entry.starts_with(call) || colon == std::string_view::npos)
            continue;
        const std::string_view argument = entry.substr(call.size(), colon - call.size());
        if (argument.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const std::string_view name = entry.substr(colon + 1);
        if (!name.empty() && (file == name || (temporaries && file.starts_with(std::string(name) + ".tmp"))))
            return std::string(argument);
    }
    return std::nullopt;
}

bool fails(std::string_view call, std::string_view path, bool temporaries)
{
    return entryFor(call, path, temporaries).has_value();
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    if (fails("rename", to, false)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if ((flags & RENAME_EXCHANGE) != 0 && fails("exchange", to, false)) {
        errno = ENOSYS;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int fsync(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length > 0 && fails("fsync", std::string_view(path, static_cast<std::size_t>(length)), true)) {
        errno = EIO;
        return -1;
    }
    const auto slow = length > 0 ? entryFor("slow", std::string_view(path, static_cast<std::size_t>(length)), true)
                                 : std::nullopt;
    if (slow) {
        const long milliseconds = slow->empty() ? 50 : std::atol(slow->c_str());
        const timespec delay{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
        ::nanosleep(&delay, nullptr);
    }
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

namespace {

// The mode that open(2) takes after the flags, only when they create a file.
mode_t modeOf(int flags, va_list rest)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
}

int openUnlessFailing(const char* symbol, const char* path, int flags, mode_t mode)
{
    if (fails("open", path, false)) {
        errno = EMFILE;
        return -1;
    }
    if ((flags & O_ACCMODE) == O_RDONLY && fails("read", path, false)) {
        errno = EIO;
        return -1;
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && fails("unnamed", path, false)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    return openUnlessFailing("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    return openUnlessFailing("open64", path, flags, mode);
}
