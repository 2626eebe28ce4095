// quorvello-take-inotify READY_FILE [LEFT]
//
// Takes every inotify instance that its user has left but LEFT (0 when not given), as the user's other programs might
// have, and holds them until a signal ends it. It opens instances until the system refuses one for want of them,
// raising its own limit of open files as far as it may first, so that it is the user's count that runs out; then
// it closes LEFT of them and writes the number it holds to READY_FILE (complete when it appears).
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The most open files a process may have here: the system's ceiling when this process may raise its hard limit.
void raiseFileLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    rlim_t ceiling = limit.rlim_max;
    if (std::ifstream nrOpen("/proc/sys/fs/nr_open"); nrOpen >> ceiling) {
        const rlimit raised{ceiling, ceiling};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return;
    }
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: quorvello-take-inotify READY_FILE [LEFT]\n", stderr);
        return 2;
    }
    std::size_t left = 0;
    if (argc == 3) {
        const std::string_view text = argv[2];
        if (std::from_chars(text.data(), text.data() + text.size(), left).ec != std::errc()) {
            std::fputs("quorvello-take-inotify: LEFT is a number\n", stderr);
            return 2;
        }
    }
    raiseFileLimit();
    std::vector<int> taken;
    for (int instance; (instance = ::inotify_init1(IN_CLOEXEC)) >= 0;)
        taken.push_back(instance);
    const int error = errno;
    // An open file to spare shows that the refusal was the user's count, not this process's limit of files.
    const int spare = ::dup(0);
    if (error != EMFILE || spare < 0) {
        std::fprintf(stderr, "quorvello-take-inotify: stopped after %zu instances: %s\n", taken.size(),
                     std::strerror(spare < 0 ? errno : error));
        return 1;
    }
    ::close(spare);
    for (; left > 0 && !taken.empty(); --left) {
        ::close(taken.back());
        taken.pop_back();
    }
    const std::string ready = argv[1];
    std::ofstream(ready + ".tmp") << taken.size() << "\n";
    if (std::rename((ready + ".tmp").c_str(), ready.c_str()) != 0)
        return 1;
    for (;;)
        ::pause();
}
