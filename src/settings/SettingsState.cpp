/*
 * Holds the values the settings tabs share, fills them from the app's services and stores an
 * edited topic back. Changes of the agents' connections are passed on through the same notice as
 * the other values.
 */
#include "settings/SettingsState.h"

#include "core/Utf8.h"
#include "platform/NtfyServer.h"

namespace quorvello {

SettingsState::SettingsState(AppServices& services, Loop& loop, OffLoopWork::Start start)
    : services_(services), changes_(loop), agents(services, loop, std::move(start))
{
    agentChanges_ = agents.subscribe([this] { changes_.changed(); });
}

void SettingsState::readOnShow()
{
    login = services_.launchAtLogin();
    cliInstalled = services_.cliInstalled();
    lockGrace = services_.gracePeriod();
    topic = services_.config().ntfyTopic;
    reloadConnected();
}

void SettingsState::readOnActivation()
{
    lockGrace = services_.gracePeriod();
    reloadConnected();
}

void SettingsState::saveTopic()
{
    if (!topicDirty.get())
        return;
    // "  my-topic " is checked and stored as "my-topic".
    const std::string trimmed(Utf8::withoutBlanksAtEnds(topic.get()));
    if (!trimmed.empty() && !NtfyServer::isTopic(trimmed)) {
        note = std::string(topicRefused);
        return;
    }
    // The configuration is applied only when the topic really differs, so an edit that was undone
    // just clears the mark.
    if (trimmed != services_.config().ntfyTopic) {
        Config next = services_.config();
        next.ntfyTopic = trimmed;
        services_.apply(std::move(next), true);
    }
    topic = trimmed;
    topicDirty = false;
}

} // namespace quorvello
