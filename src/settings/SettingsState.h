#pragma once

#include "core/ChangeNotice.h"
#include "core/Observed.h"
#include "menubar/AppServices.h"
#include "settings/AgentConnections.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvello {

// What the settings page's tabs share while the page shows: made when it opens, gone when it closes, kept across
// tab switches. The pages read and write it; its changes are heard once per loop turn. Used on the loop's thread.
class SettingsState {
    AppServices& services_;
    ChangeNotice changes_;

public:
    SettingsState(AppServices& services, Loop& loop, OffLoopWork::Start start = {});
    SettingsState(const SettingsState&) = delete;
    SettingsState& operator=(const SettingsState&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

    // The app opens at login (General).
    Observed<bool> login{changes_, false};
    // The `quorvello` command-line link is installed (Agents).
    Observed<bool> cliInstalled{changes_, false};
    // One line of result or error text, shown under the control that produced it; cleared on every change of tab.
    Observed<std::optional<std::string>> note{changes_};
    // The confirmation of "Approve everything" shows (Agents).
    Observed<bool> approveConfirm{changes_, false};
    // The screen-lock grace period in seconds, as last read; nothing when not known (Lid).
    Observed<std::optional<std::int64_t>> lockGrace{changes_};
    // The ntfy topic as shown and edited on the Phone tab; `topicDirty` while an edit is not stored yet. Only a
    // person's edit sets it dirty.
    Observed<std::string> topic{changes_};
    Observed<bool> topicDirty{changes_, false};
    // Whether Claude Code, Codex and the Claude app are installed and connected, by the newest check; whether a
    // connect runs (Agents). Their changes are heard through subscribe() too.
    AgentConnections agents;

    // Reads what the page shows from the system afresh as it comes into view.
    void readOnShow();
    // The app became active again: what may have changed outside the app is read again.
    void readOnActivation();
    // Stores an edited topic: trimmed of blanks at its ends, refused with a note unless the ntfy server takes it
    // (an empty topic switches the alerts off). A refused topic stays edited, so the next attempt refuses it again.
    void saveTopic();
    // Checks again which agents are connected; only the newest check sets the result.
    void reloadConnected() { agents.reload(); }

    // What a refused topic shows.
    static constexpr std::string_view topicRefused = "Topic names can only use letters, numbers, - and _.";

private:
    Subscription agentChanges_;
};

} // namespace quorvello
