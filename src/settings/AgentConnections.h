#pragma once

#include "agents/AgentConnect.h"
#include "core/OffLoopWork.h"
#include "core/ChangeNotice.h"
#include "core/Observed.h"
#include "menubar/AppServices.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvello {

// The agents' checks and connect actions of the views that connect agents (the first-run flow, the settings'
// Agents page): what each check found, whether a connect runs, and the sentence of the last one. The work is made
// on the loop's thread from the services and runs on a thread of its own; its result comes back to the loop and
// is dropped once this object is gone. Of several checks, only the newest one started sets `links`: an older one
// may have read the files before a connect changed them. Used on the loop's thread.
class AgentConnections {
    AppServices& services_;
    ChangeNotice changes_;

public:
    // The work starts as `start` says: on a thread of its own unless told otherwise.
    AgentConnections(AppServices& services, Loop& loop, OffLoopWork::Start start = {});

    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

    // Whether each agent is installed and connected, as the newest finished check found.
    Observed<AgentConnect::Links> links{changes_};
    // A connect runs.
    Observed<bool> working{changes_, false};
    // "Connecting <agent>…" while a connect runs, then its sentence; a view may set it for its other actions.
    Observed<std::optional<std::string>> note{changes_};

    // Checks the three agents again.
    void reload();
    // Connects the agent (one at a time: nothing while one runs), then checks again.
    void connect(AgentConnect::Agent agent);

private:
    std::uint64_t checks_ = 0;
    // Last: results still to come are dropped first when this object goes.
    OffLoopWork work_;
};

} // namespace quorvello
