#pragma once

#include "agents/AgentSession.h"
#include "core/Loop.h"
#include "host/UrlSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

class AppServices;

// Tells the person what the engine reports while they look elsewhere: agents that finished, went idle, closed or
// wait for them, and the engine's own notes. Each alert is a local notification, a chime and a push through ntfy to
// their phone, as the settings say at the moment of the alert. The active app makes one right after its command
// center and keeps it for its life; the engine's callbacks hold it weakly. Lives on the loop's thread.
class Notifier final : public std::enable_shared_from_this<Notifier> {
public:
    // Takes the engine's agent alerts and notes from the services, which must outlive it, then posts the notes
    // that waited for it, oldest first.
    static std::shared_ptr<Notifier> create(AppServices& services, Loop& loop);

    // An agent quiet for two minutes (`gone`: no session of it is left): the chime (doneChime), a push (a topic
    // set) and a notification (notifyDone), titled by how it ended and telling how long it worked.
    void finished(const std::string& name, double minutes, bool gone, std::optional<AgentState> state);
    // An agent that waits for the person's approval: a push and a notification, never the chime.
    void needsYou(const std::string& name);
    // Posts one local notification, unless the person does not allow them.
    static void note(const std::string& title, const std::string& body);

    // Plays the system sound of that name, else "Glass"; nothing when neither exists.
    static void play(std::string_view name);
    // Pushes one alert to the topic of the ntfy server. `completion`, when given, learns on the loop's thread
    // whether the server took it (status 200), or at once, with false, when the text is no topic and nothing is
    // sent. The push goes on while the task is held.
    [[nodiscard]] static UrlTask push(Loop& loop, const std::string& topic, const std::string& title,
                                      const std::string& body, std::function<void(bool accepted)> completion);

private:
    Notifier(AppServices& services, Loop& loop);
    void takeCallbacks();
    // Pushes an alert whose outcome nobody waits for; it goes on until it ends or the notifier goes.
    void pushAlert(const std::string& topic, const std::string& title, const std::string& body);

    AppServices& services_;
    Loop& loop_;
    std::vector<UrlTask> pushes_;
};

} // namespace quorvello
