#pragma once

#include "host/ProcessTable.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvello {

// The machine's processes as one pass over the host's process table finds them, shared by everything that looks at
// them in one step (the agents, the per-app energy, the lid-closed targets and the work no window shows).
//
// What makes a process what it is does not change while it runs: its start time and its arguments are read once per
// process (its pid and start time) and kept from pass to pass, and so is its executable's path with what follows from
// it (its bundle, its name as the system names it). Each pass follows the table (ProcessTable::Watch): it takes what
// came and went since the last pass where the table can tell, and lists the pids with the marks of their entries
// otherwise, so that processes that came, went or took over a pid are noticed without reading them; reads each new
// process; looks at each executable again, so that a process that replaced its program through exec() shows as its
// new program; and reads a process's parent again once its parent is gone. Counters are read only when asked for,
// each process's at most once per pass. Used on one thread.
class ProcessPass {
public:
    struct Process {
        pid_t pid = 0;
        std::uint64_t start = 0;
        pid_t parent = 0;
        // The executable's path; nothing while it cannot be read (an ended process, another user's, the kernel's).
        std::optional<std::string> path;
        // The path as the system names it (SystemPaths::named) and whether it lies in this machine.
        std::string named;
        bool inMachine = false;
        // The outermost application bundle the executable lies in.
        std::optional<std::string> bundle;
    };

    // Looks at the processes now (see above).
    void update();
    // The next pass reads every process's counters at once, since a sample of them all is due: then a process whose
    // image (ProcessTable::Usage) is the one its executable was last read with needs no look at its executable.
    void countEveryProcess() { countAll_ = true; }

    // The processes of the latest pass, in the table's order.
    const std::vector<pid_t>& pids() const { return pids_; }
    // Nothing for a process the latest pass did not find.
    const Process* find(pid_t pid) const;
    const std::string* path(pid_t pid) const;
    // Each process's children, in the table's order.
    const std::unordered_map<pid_t, std::vector<pid_t>>& children() const;
    // Its parent, the parent's parent and so on while the pid is 2 or more: the kernel's processes and the first
    // process are never among them. A loop of parents, which pids reused between two reads could make, ends it.
    std::vector<pid_t> ancestors(pid_t pid) const;
    // The process and its descendants, depth first in the table's order.
    std::vector<pid_t> tree(pid_t root) const;
    // The argument vector (empty when it cannot be read), read once per process.
    const std::vector<std::string>& arguments(pid_t pid);
    // The counters of those of the processes that can be read, in their order: each process's read once per pass.
    // The kernel's threads have none: they run no program, so nothing that looks at programs counts them.
    std::vector<ProcessTable::Usage> usage(std::span<const pid_t> pids);

    // The processes now for whoever looks at them: a new pass, except that while a `Sharing` lives the first look
    // makes the pass and every later one shares it.
    ProcessPass& now();

    class Sharing {
    public:
        explicit Sharing(ProcessPass& pass) : pass_(pass) { ++pass_.sharers_; }
        ~Sharing()
        {
            if (--pass_.sharers_ == 0)
                pass_.shared_ = pass_.countAll_ = false;
        }
        Sharing(const Sharing&) = delete;
        Sharing& operator=(const Sharing&) = delete;

    private:
        ProcessPass& pass_;
    };

private:
    struct Known {
        Process process;
        std::uint64_t mark = 0;
        bool kernel = false;
        // The pass that last found it, and the one whose counters `counters` holds.
        std::uint64_t seenIn = 0;
        std::uint64_t countedIn = 0;
        std::optional<ProcessTable::Usage> counters;
        std::optional<std::vector<std::string>> arguments;
        // The image the process had when its executable was last read with its counters; 0: none.
        std::uint64_t pathImage = 0;
    };

    // Reads the process under `pid` afresh into `known`; false when there is none.
    static bool read(pid_t pid, Known& known);
    // Takes the processes listed as `pids_`, reading those that are new (into `fresh`) and noting the pids whose
    // process ended or was replaced (into `ended`).
    void list(const std::vector<ProcessTable::Entry>& listing, std::unordered_set<pid_t>& fresh,
              std::unordered_set<pid_t>& ended);
    // Takes what came and went into `pids_`, as list() does.
    void follow(const ProcessTable::Changes& changes, std::unordered_set<pid_t>& fresh,
                std::unordered_set<pid_t>& ended);
    // Takes the entry's process: reads it when it is new under the pid (into `fresh`, and its pid into `ended` when
    // another process had it). False when no process is there any more.
    bool take(const ProcessTable::Entry& entry, std::unordered_set<pid_t>& fresh, std::unordered_set<pid_t>& ended);
    // Whether the process may run another program than when its executable was last read.
    bool mayHaveExecuted(const Known& known) const;
    // Whether the path is another than the one known.
    static bool takePath(Known& known, std::optional<std::string> path);

    std::unordered_map<pid_t, Known> known_;
    // In the order of their pids, as the table lists them.
    std::vector<pid_t> pids_;
    std::uint64_t pass_ = 0;
    // The table followed, and how; nothing listed yet.
    const ProcessTable* watched_ = nullptr;
    std::unique_ptr<ProcessTable::Watch> watch_;
    bool listed_ = false;
    mutable std::optional<std::unordered_map<pid_t, std::vector<pid_t>>> children_;
    int sharers_ = 0;
    bool shared_ = false;
    bool countAll_ = false;
};

} // namespace quorvello
