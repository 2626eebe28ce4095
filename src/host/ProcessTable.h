#pragma once

#include "core/Clock.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvello {

// The machine's running processes: the kernel's process table, and each process's executable, arguments, working
// folder and resource counters. A process is its pid together with its start time in microseconds since 1970, so a
// reused pid is never taken for the process that had it before.
class ProcessTable {
public:
    struct Info {
        pid_t pid = 0;
        pid_t parent = 0;
        // Start time in microseconds since 1970.
        std::uint64_t start = 0;
        // The kernel's short name of the process (at most 15 bytes).
        std::string name;
        // Stopped by a signal or held by a tracer (states "T" and "t").
        bool stopped = false;
        // Ended, waiting for its parent to collect it (states "Z" and "X"): it will never run again, though its pid
        // is not free yet.
        bool ended = false;
        // A thread of the kernel's own, which runs no program.
        bool kernel = false;
        bool operator==(const Info&) const = default;

        // Whether this is still the process that started at `since` (without a start time, whatever process runs
        // under this pid): one that has ended is gone.
        bool isSame(std::optional<std::uint64_t> since) const { return (!since || start == *since) && !ended; }
    };
    // A process's counters, read together with its start time.
    struct Usage {
        pid_t pid = 0;
        std::uint64_t start = 0;
        // CPU time, user and system together, in nanoseconds.
        std::uint64_t cpu = 0;
        // Energy used since it started, in nanojoules.
        std::uint64_t energy = 0;
        // A mark of the program it runs, which another program run through exec() changes; 0 when unknown.
        std::uint64_t image = 0;
        bool operator==(const Usage&) const = default;
    };

    // A process id as the table lists it, with a mark of its entry: another process under the pid has another
    // mark, while the mark of one process may also change (0: no mark).
    struct Entry {
        pid_t pid = 0;
        std::uint64_t mark = 0;
        bool operator==(const Entry&) const = default;
    };

    // What came and went since a watch last looked (Watch::look).
    struct Changes {
        // The processes listed since, in the table's order: those that started since, and any others the listing
        // met, which the one who follows the table knows by their marks.
        std::vector<Entry> started;
        // Those that ended since and are gone from the table: a process that ended stays in the table, as a listing
        // shows it, until its parent collects it.
        std::vector<pid_t> ended;
    };

    // Follows the table for one who looks at it again and again, from a listing on: each look tells what came and
    // went since the one before, or that only a listing can tell. Lives no longer than its table.
    class Watch {
    public:
        virtual ~Watch() = default;
        // Every process, as ProcessTable::listing gives them: the looks that follow tell what changed since.
        virtual std::vector<Entry> listing() = 0;
        // What came and went since the listing or the last look; nothing when only a listing can tell.
        virtual std::optional<Changes> look() = 0;
    };

    virtual ~ProcessTable() = default;

    // Every process id, each 1 or more; empty on failure.
    virtual std::vector<pid_t> pids() = 0;
    // The same with their marks, in one read of the table.
    virtual std::vector<Entry> listing() = 0;
    // A mark of the whole table, which another process or thread started or ended changes: while it stays the same,
    // a listing finds what the last one found. 0: none, and only a listing tells.
    virtual std::uint64_t tableMark() { return 0; }
    // Nothing when the process is gone or unreadable.
    virtual std::optional<Info> info(pid_t pid) = 0;
    // The executable's path; a process whose executable was replaced or deleted since it started keeps its path.
    virtual std::optional<std::string> path(pid_t pid) = 0;
    // The argument vector, argv[0] first, with invalid UTF-8 repaired; empty on failure.
    virtual std::vector<std::string> arguments(pid_t pid) = 0;
    // The process's current working folder.
    virtual std::optional<std::string> workingDirectory(pid_t pid) = 0;
    // The counters of the processes given that can be read, in their order. What the readings of one call have in
    // common is read once per call, so one call per pass over the processes costs one read per process.
    virtual std::vector<Usage> usage(std::span<const pid_t> pids) = 0;
    // When the system last booted, in whole seconds, as start times count from it; the distant past when it cannot
    // be read.
    virtual Time bootTime() = 0;
    // Why no record of the boot holds the boot time that start times count from here; empty when one does.
    virtual std::string bootRecordUnkept() { return {}; }
    // Puts that record back as start times count from it here when it is not so (the app keeps it): why it could
    // not, empty when the record holds.
    virtual std::string keepBootRecord() { return {}; }
    // A watch of the table. This one tells nothing came or went while the table's mark stays as it was at the last
    // listing or look, and leaves the rest to a listing.
    virtual std::unique_ptr<Watch> watch();
};

} // namespace quorvello
