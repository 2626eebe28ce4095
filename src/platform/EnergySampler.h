#pragma once

#include "core/Clock.h"
#include "host/AppBundle.h"
#include "platform/AppUsage.h"
#include "platform/ProcessPass.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvello {

// Per-app power and CPU from the processes' energy and CPU-time counters (read through a process pass), each figure
// the average since this sampler's previous sample. One instance keeps its own history: the engine keeps one for
// its life; a one-off reading makes a new one, samples once, waits and samples again. Used on one thread.
class EnergySampler {
public:
    // The figures of every process of the pass since the previous call, grouped by app (`AppUsage::id`, from the
    // executable the process runs now) and sorted by watts, highest first. Empty on the first call and on a call
    // 0.2 s or less after the previous one; every call, empty or not, becomes the reference for the next. A process
    // counts only from its second sighting: a pid that now belongs to a process with another start time is a new
    // process. A process whose counters went backwards, whose rate is 500 W or more (a bogus reading) or whose
    // executable cannot be found is left out.
    std::vector<AppUsage> sample(ProcessPass& processes);

private:
    struct Counters {
        std::uint64_t start = 0;
        std::uint64_t energy = 0;
        std::uint64_t cpu = 0;
    };
    // The display name and bundle identifier of an app, worked out once per id.
    const AppBundle::Names& describe(const std::string& id);

    std::unordered_map<pid_t, Counters> last_;
    std::optional<Time> lastTime_;
    std::unordered_map<std::string, AppBundle::Names> meta_;
};

} // namespace quorvello
