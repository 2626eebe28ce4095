/*
 * Walks the process folders of /proc with plain system calls and prices the walk by this process's
 * CPU clock instead of elapsed time, so that waiting and the work of other programs stay out of
 * the figure.
 */
#include "MinimalScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace quorvello::bench {

namespace {

double processCpuMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

} // namespace

std::size_t minimalScan()
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    std::size_t scanned = 0;
    char path[sizeof "/proc//stat" + sizeof dirent::d_name];
    char buffer[PATH_MAX];
    while (const dirent* entry = ::readdir(proc)) {
        // A pid has no leading zero, so a first character of 1 to 9 picks the process folders and
        // drops ".", "self" and "meminfo".
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        // A process can exit after it was listed; its open then fails, yet it still counts as
        // scanned.
        if (const int stat = ::open(path, O_RDONLY | O_CLOEXEC); stat >= 0) {
            [[maybe_unused]] const ssize_t read = ::read(stat, buffer, sizeof buffer);
            ::close(stat);
        }
        std::snprintf(path, sizeof path, "/proc/%s/exe", entry->d_name);
        [[maybe_unused]] const ssize_t length = ::readlink(path, buffer, sizeof buffer);
        ++scanned;
    }
    ::closedir(proc);
    return scanned;
}

double minimalScanMicroseconds(int scans)
{
    const double before = processCpuMicroseconds();
    for (int scan = 0; scan < scans; ++scan)
        minimalScan();
    return (processCpuMicroseconds() - before) / scans;
}

} // namespace quorvello::bench
