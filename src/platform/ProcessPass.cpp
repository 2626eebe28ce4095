/*
 * Keeps records of processes from pass to pass, so that a new pass reads afresh only what may have
 * changed. update() gets a full listing or the changes since the last look, brings both in through
 * take(), then corrects parents and executable paths. The queries further down answer from those
 * records, so now() has to come before them. A pid in pids_ must have a record in known_, because
 * the loops fetch records with at().
 */
#include "platform/ProcessPass.h"

#include "host/MainBundle.h"
#include "host/SystemPaths.h"
#include "platform/Procs.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quorvello {

// Starts the record over, so the caller has to set the mark and the pass numbers again afterwards.
// When the process cannot be read, the record is left as it was. A kernel process is not asked for
// a path.
bool ProcessPass::read(pid_t pid, Known& known)
{
    const auto info = Procs::info(pid);
    if (!info)
        return false;
    known = {};
    known.process.pid = pid;
    known.process.start = info->start;
    known.process.parent = info->parent;
    known.kernel = info->kernel;
    takePath(known, info->kernel ? std::nullopt : Procs::path(pid));
    return true;
}

// True only when the path differs from the recorded one. Everything derived from the path is then
// worked out again, and the cached arguments are dropped because they belonged to the earlier
// executable.
bool ProcessPass::takePath(Known& known, std::optional<std::string> path)
{
    Process& process = known.process;
    if (path == process.path)
        return false;
    process.path = std::move(path);
    const auto inMachine = process.path ? SystemPaths::inMachine(*process.path) : std::nullopt;
    process.inMachine = inMachine.has_value();
    process.named = inMachine ? *inMachine : process.path.value_or("");
    process.bundle = process.path ? outermostBundle(*process.path) : std::nullopt;
    known.arguments.reset();
    return true;
}

void ProcessPass::update()
{
    ++pass_;
    children_.reset();
    // The processes read afresh in this pass, and the pids whose process ended or was replaced since the last.
    std::unordered_set<pid_t> fresh;
    std::unordered_set<pid_t> ended;
    // A watch belongs to one table, so another table needs a new watch and a full listing before
    // changes can be followed.
    if (ProcessTable& table = Procs::table(); &table != watched_) {
        watched_ = &table;
        watch_ = table.watch();
        listed_ = false;
    }
    // Without a listing to build on, or when look() gives nothing, the full listing is taken
    // instead.
    if (auto changes = listed_ ? watch_->look() : std::nullopt)
        follow(*changes, fresh, ended);
    else
        list(watch_->listing(), fresh, ended);

    // A request to count everything holds for one pass. It is met before the loop below, which
    // compares the image in the counters with the one the path was read for.
    if (std::exchange(countAll_, false))
        usage(pids_);
    for (const pid_t pid : pids_) {
        Known& known = known_.at(pid);
        // Fresh records had their parent and path read in this pass already.
        if (fresh.contains(pid) || known.kernel)
            continue;
        // An orphan has a new parent.
        if (ended.contains(known.process.parent)) {
            const auto info = Procs::info(pid);
            // The start time shows that the pid still belongs to the recorded process; otherwise
            // the parent found would be another process's.
            if (info && info->start == known.process.start)
                known.process.parent = info->parent;
        }
        if (mayHaveExecuted(known)) {
            // The image read before the executable (an exec() in between shows at the next look); kept while the
            // executable stays the same.
            const bool counted = known.countedIn == pass_ && known.counters;
            if (takePath(known, Procs::path(pid)) || counted)
                known.pathImage = counted ? known.counters->image : 0;
        }
    }
}

void ProcessPass::list(const std::vector<ProcessTable::Entry>& listing, std::unordered_set<pid_t>& fresh,
                       std::unordered_set<pid_t>& ended)
{
    listed_ = true;
    pids_.clear();
    for (const ProcessTable::Entry& entry : listing)
        if (take(entry, fresh, ended))
            pids_.push_back(entry.pid);
    // take() stamped each process it kept with this pass's number, so a record with an older
    // number was not in the listing and its process has ended.
    std::erase_if(known_, [&](const auto& each) {
        if (each.second.seenIn == pass_)
            return false;
        ended.insert(each.first);
        return true;
    });
}

void ProcessPass::follow(const ProcessTable::Changes& changes, std::unordered_set<pid_t>& fresh,
                         std::unordered_set<pid_t>& ended)
{
    for (const pid_t pid : changes.ended)
        if (known_.erase(pid) > 0)
            ended.insert(pid);
    for (const ProcessTable::Entry& entry : changes.started) {
        const bool wasKnown = known_.contains(entry.pid);
        // lower_bound() needs pids_ in ascending order, so the listing that first filled it has to
        // be ascending too. A process already known keeps its place.
        if (take(entry, fresh, ended) && !wasKnown)
            pids_.insert(std::ranges::lower_bound(pids_, entry.pid), entry.pid);
    }
    if (!ended.empty())
        std::erase_if(pids_, [&](pid_t pid) { return !known_.contains(pid); });
}

// Gives whether the process has a record afterwards. A mark that is not 0 and equals the recorded
// one means the same entry, and nothing is read; a mark of 0 always leads to a new read.
bool ProcessPass::take(const ProcessTable::Entry& entry, std::unordered_set<pid_t>& fresh,
                       std::unordered_set<pid_t>& ended)
{
    auto [at, added] = known_.try_emplace(entry.pid);
    Known& known = at->second;
    if (added || entry.mark == 0 || entry.mark != known.mark) {
        // A new entry: the same process (the kernel made its entry again) or another one under the pid.
        const std::uint64_t start = known.process.start;
        const bool wasKnown = !added;
        if (!read(entry.pid, known)) {
            if (wasKnown)
                ended.insert(entry.pid);
            known_.erase(at);
            return false;
        }
        // If pid 500 was recorded with start 1000 and now reads 2000, the earlier process is gone:
        // 500 goes into both sets, and the recorded children of the old 500 have their parent
        // looked up again.
        if (wasKnown && known.process.start != start)
            ended.insert(entry.pid);
        fresh.insert(entry.pid);
    }
    known.mark = entry.mark;
    known.seenIn = pass_;
    return true;
}

// Any doubt counts as yes. The path is taken as current only when its image is known and the
// counters of this very pass show the same one.
bool ProcessPass::mayHaveExecuted(const Known& known) const
{
    return known.pathImage == 0 || known.countedIn != pass_ || !known.counters
        || known.counters->image != known.pathImage;
}

// The pointer leads into known_ and holds until that record is erased, which a later pass may do.
const ProcessPass::Process* ProcessPass::find(pid_t pid) const
{
    const auto found = known_.find(pid);
    return found == known_.end() ? nullptr : &found->second.process;
}

const std::string* ProcessPass::path(pid_t pid) const
{
    const Process* process = find(pid);
    return process && process->path ? &*process->path : nullptr;
}

// Built at the first request and kept until update() or a pid replaced during usage() drops it.
// The lists follow the order of pids_, and a parent may appear here without having a record
// itself.
const std::unordered_map<pid_t, std::vector<pid_t>>& ProcessPass::children() const
{
    if (!children_) {
        children_.emplace();
        for (const pid_t pid : pids_)
            (*children_)[known_.at(pid).process.parent].push_back(pid);
    }
    return *children_;
}

// Nearest first, without the process itself and without parents below 2: for 300 under 200 under 1
// it gives just 200. The set of pids met ends the walk should the recorded parents form a circle.
std::vector<pid_t> ProcessPass::ancestors(pid_t pid) const
{
    std::vector<pid_t> found;
    std::unordered_set<pid_t> met = {pid};
    for (const Process* process = find(pid); process && process->parent >= 2 && met.insert(process->parent).second;
         process = find(process->parent))
        found.push_back(process->parent);
    return found;
}

// The root comes first, even without a record, and each process stands before its descendants.
// Children are pushed in reverse so that the first is popped first: with 20 and 30 under 10, and
// 25 under 20, the result is 10, 20, 25, 30.
std::vector<pid_t> ProcessPass::tree(pid_t root) const
{
    const auto& below = children();
    std::vector<pid_t> found;
    std::unordered_set<pid_t> met;
    std::vector<pid_t> pending = {root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        if (!met.insert(pid).second)
            continue;
        found.push_back(pid);
        if (const auto children = below.find(pid); children != below.end())
            pending.insert(pending.end(), children->second.rbegin(), children->second.rend());
    }
    return found;
}

// Read at the first request and kept while the record and its path stay the same. An unknown pid
// gets a shared empty list.
const std::vector<std::string>& ProcessPass::arguments(pid_t pid)
{
    static const std::vector<std::string> none;
    const auto found = known_.find(pid);
    if (found == known_.end())
        return none;
    auto& arguments = found->second.arguments;
    if (!arguments)
        arguments = Procs::arguments(pid);
    return *arguments;
}

// Gives the counters in the order of the pids asked for, leaving out kernel processes, unknown
// pids and those that gave no counters, so the result can be shorter than the request.
std::vector<ProcessTable::Usage> ProcessPass::usage(std::span<const pid_t> pids)
{
    std::vector<pid_t> unread;
    for (const pid_t pid : pids)
        if (const auto found = known_.find(pid);
            found != known_.end() && !found->second.kernel && found->second.countedIn != pass_) {
            // Stamped before the query, so a process that gives no counters is not asked again in
            // this pass. Counters of an earlier pass are cleared for the same reason: they must
            // not pass for new ones.
            found->second.countedIn = pass_;
            found->second.counters.reset();
            unread.push_back(pid);
        }
    if (!unread.empty())
        for (const ProcessTable::Usage& counters : Procs::usage(unread)) {
            Known& known = known_.at(counters.pid);
            if (counters.start != known.process.start) {
                // Another process took the pid since the listing: its facts are read for it.
                const std::uint64_t mark = known.mark;
                // The new process may have another parent, so the child lists are no longer right.
                children_.reset();
                if (!read(counters.pid, known) || known.process.start != counters.start)
                    continue;
                // read() wiped these. Without the pass number in countedIn, the next call in this
                // pass would query the process again.
                known.mark = mark;
                known.seenIn = pass_;
                known.countedIn = pass_;
            }
            known.counters = counters;
        }

    std::vector<ProcessTable::Usage> found;
    found.reserve(pids.size());
    for (const pid_t pid : pids)
        if (const auto known = known_.find(pid); known != known_.end() && known->second.counters)
            found.push_back(*known->second.counters);
    return found;
}

// With no sharers each call makes a new pass. While there are sharers, the first call makes one
// and the later calls return it unchanged as long as shared_ stays set.
ProcessPass& ProcessPass::now()
{
    if (sharers_ == 0 || !shared_) {
        update();
        shared_ = sharers_ > 0;
    }
    return *this;
}

} // namespace quorvello
