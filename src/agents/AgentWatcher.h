#pragma once

#include "agents/AgentKind.h"
#include "agents/AgentSampler.h"
#include "agents/AgentSession.h"
#include "agents/SleepBlocker.h"
#include "core/Clock.h"
#include "platform/WatchedApp.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvello {

// Finds out, a few times a minute, which agents, watched apps and apps asking the system to stay awake run, and
// whether each of them works: by the power of its process tree, by its transcript folders and by the tools it runs.
// One lives for the life of the engine, on the loop's thread; each sample looks at the processes of the pass it is
// given, the running applications and power assertions through the host, and the time from the host's clock.
//
// Power is measured over at least `shortest` (the engine's most frequent sampling): a sample sooner than that after the sample it would
// be measured from keeps that sample's figures, and so does not count them as new work. A process counts from its
// second sighting in a tree on: what it used before the first is not measured.
class AgentWatcher final : public AgentSampler {
public:
    // Empty; the home folder (HOME) is read now, once.
    explicit AgentWatcher(Duration shortest);

    void sample(ProcessPass& processes, const std::vector<WatchedApp>& custom, bool requests,
                const std::vector<AgentKind>& extraKinds) override;
    const std::vector<AgentSession>& sessions() const override { return sessions_; }
    const std::vector<SleepBlocker>& blockers() const override { return blockers_; }
    const std::set<pid_t>& protectedPids() const override { return protectedPids_; }
    const std::set<std::string>& protectedBundles() const override { return protectedBundles_; }

    // The table kind of one process by its executable's name, or by the script hints in an interpreter's first
    // three arguments; nothing when none fits.
    static std::optional<AgentKind> match(pid_t pid, const std::string& path);
    static std::optional<AgentKind> match(const std::string& path,
                                          const std::function<std::vector<std::string>()>& arguments);
    // The name of the folder the process works in: "~" for the home folder; nothing for "/", a folder inside an
    // application bundle, or one that cannot be read.
    static std::optional<std::string> workingDirectoryName(pid_t pid);
    // The assertions against system sleep that user-facing apps hold, without media playback and the system's own
    // requesters; empty when the power manager cannot be asked.
    static std::vector<SleepBlocker> sleepRequests();
    // Whether anything in the kind's transcript folders is newer than at the previous look; the first look at a
    // folder only records its time.
    bool transcriptsChanged(const AgentKind& kind);

private:
    // A tree process as the latest measuring sample found it, for the process that had the pid then: its energy
    // counter and what it used since the measuring sample before.
    struct Measured {
        std::uint64_t start = 0;
        std::uint64_t energy = 0;
        std::uint64_t used = 0;
    };

    static bool isUserFacing(pid_t pid, const std::string& processName);
    // The tree processes' energy since the latest measuring sample, which becomes the one now.
    void measure(ProcessPass& processes, const std::vector<pid_t>& treePids, Time now);

    Duration shortest_;
    std::vector<AgentSession> sessions_;
    std::set<pid_t> protectedPids_;
    std::set<std::string> protectedBundles_;
    std::unordered_map<pid_t, Measured> measured_;
    std::optional<Time> measuredAt_;
    // The seconds between the latest two measurements; 0 after the first.
    double measuredOver_ = 0;
    std::map<std::string, Time> transcriptMTime_;
    std::string home_;
    std::vector<SleepBlocker> blockers_;
    // For assertions without a start time: when each was first seen, by pid, "|" and the assertion's name.
    std::map<std::string, Time> requestFirstSeen_;
};

} // namespace quorvello
