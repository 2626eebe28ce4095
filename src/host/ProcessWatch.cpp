#include "host/ProcessWatch.h"

#include "host/DescriptorLimit.h"

namespace quorvello {

namespace {

// A pid namespace gives out pids from this one on once they came round (those below are kept for the system's own).
constexpr pid_t lowestAfterRound = 300;

} // namespace

ProcessWatch::ProcessWatch(ProcessFiles& files, const SteadyClock& clock) : files_(files), clock_(clock) {}

std::vector<ProcessTable::Entry> ProcessWatch::listing()
{
    fitTheLimit();
    // Counted before the listing, so that a process that comes meanwhile moves the counts the next look finds.
    counts_ = ProcFs::counts();
    startedAtListing_ = counts_ ? counts_->started : 0;
    listedAt_ = clock_.steadyNow();
    pidMax_ = ProcFs::pidMax();
    auto listed = ProcFs::listing();
    files_.keepOnly(listed);
    ends_.keepOnly(listed);
    following_ = ProcFs::showsOwnNamespace() && ends_.follow(listed);
    if (!following_)
        stopFollowing();
    return listed;
}

std::optional<ProcessTable::Changes> ProcessWatch::look()
{
    fitTheLimit();
    const auto now = ProcFs::counts();
    if (!now || !counts_)
        return std::nullopt;
    if (now->started != startedAtListing_ && clock_.steadyNow() - listedAt_ >= wholeListingEvery)
        return std::nullopt;
    if (now->started == counts_->started && now->threads == counts_->threads)
        return ProcessTable::Changes{};
    if (!following_ || !givenOutAbove(*counts_, *now))
        return std::nullopt;
    ProcessTable::Changes changes;
    changes.ended = ends_.gone();
    for (const pid_t pid : changes.ended)
        files_.forget(pid);
    if (now->started != counts_->started) {
        auto listed = ProcFs::listingAbove(counts_->lastPid);
        if (!listed || !ends_.follow(*listed)) {
            stopFollowing();
            return std::nullopt;
        }
        changes.started = std::move(*listed);
    }
    counts_ = now;
    return changes;
}

void ProcessWatch::fitTheLimit()
{
    const std::size_t spare = DescriptorLimit::spare();
    if (spare == spare_)
        return;
    spare_ = spare;
    files_.limitTo(ProcessFiles::share(spare));
    if (!ends_.limitTo(spare - ProcessFiles::share(spare)))
        stopFollowing();
}

void ProcessWatch::stopFollowing()
{
    following_ = false;
    ends_.clear();
}

bool ProcessWatch::givenOutAbove(const ProcFs::Counts& then, const ProcFs::Counts& now) const
{
    // Coming round takes as many starts as there are pids from the lowest after a round to the highest; the pid given
    // out last is lower after it, unless the starts came round all the way.
    return pidMax_ && now.started >= then.started && now.lastPid >= then.lastPid
        && now.started - then.started + lowestAfterRound < static_cast<std::uint64_t>(*pidMax_);
}

} // namespace quorvello
