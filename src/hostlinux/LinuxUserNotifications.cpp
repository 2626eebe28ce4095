/*
 * Hands notifications to the desktop's notification server over the session bus. `show` does the
 * whole exchange on the calling thread: it asks for the server's capabilities, fits the body to
 * them and sends the notification. `add` returns without waiting: it puts a copy in a queue that a
 * detached thread empties through `show`, in the order of arrival. What `show` could not deliver
 * goes to standard error.
 */
#include "hostlinux/LinuxServices.h"

#include "core/Utf8.h"
#include "host/SessionBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvello {

namespace {

constexpr const char* server = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
// How long each call waits for the server, which the bus may have to start first.
constexpr std::uint64_t patienceMicroseconds = 10'000'000;

using SessionBus::Message;

// Frees the error a call may leave.
struct CallError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~CallError() { sd_bus_error_free(&error); }
};

// The server's capabilities; nothing when no server answers.
std::optional<std::vector<std::string>> capabilities(sd_bus* bus)
{
    CallError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus, server, serverPath, server, "GetCapabilities", &error.error, &raw, "") < 0)
        return std::nullopt;
    const Message reply(raw);
    char** names = nullptr;
    if (sd_bus_message_read_strv(reply.get(), &names) < 0)
        return std::nullopt;
    std::vector<std::string> found;
    // The array and its strings belong to the caller after the read, so each string is copied and
    // then freed, the array last; a null array gives an empty list.
    for (char** name = names; name && *name; ++name) {
        found.emplace_back(*name);
        std::free(*name);
    }
    std::free(static_cast<void*>(names));
    return found;
}

// The text as markup that shows it as written.
std::string asMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // One pass over the original text, so the ampersands written here are not escaped again:
        // "R&D" becomes "R&amp;D".
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

bool LinuxUserNotifications::show(const NotificationContent& content)
{
    const auto bus = SessionBus::open();
    if (!bus || sd_bus_set_method_call_timeout(bus.get(), patienceMicroseconds) < 0)
        return false;
    const auto offered = capabilities(bus.get());
    if (!offered)
        return false;
    // The bus takes only valid UTF-8 in a string; unrepaired text could fail the whole call.
    const std::string title = Utf8::repaired(content.title);
    std::string body = Utf8::repaired(content.body);
    // A server without this capability would show the escapes literally. The title is plain text
    // either way.
    if (std::find(offered->begin(), offered->end(), "body-markup") != offered->end())
        body = asMarkup(body);
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, server, serverPath, server, "Notify") < 0)
        return false;
    const Message call(raw);
    // Application name, no notification to replace, no icon, summary, body, no actions, no sound, the server's own
    // time to show it.
    if (sd_bus_message_append(call.get(), "susssasa{sv}i", "Quorvello", std::uint32_t{0}, "", title.c_str(),
                              body.c_str(), 0, 1, "suppress-sound", "b", 1, std::int32_t{-1})
        < 0)
        return false;
    CallError error;
    sd_bus_message* reply = nullptr;
    // The timeout 0 stands for the connection's own, set above, so the two calls together may
    // block for about 20 seconds.
    const bool shown = sd_bus_call(bus.get(), call.get(), 0, &error.error, &reply) >= 0;
    sd_bus_message_unref(reply);
    return shown;
}

// The queue is one for the whole process. The thread captures no `this`, so it does not depend on
// the object's lifetime, and `show` must stay callable without one.
void LinuxUserNotifications::add(const NotificationContent& content)
{
    struct Queue {
        std::mutex mutex;
        std::deque<NotificationContent> waiting;
        bool showing = false;
    };
    // Held by the thread that shows them too, which may outlive the process's statics.
    static const auto queue = std::make_shared<Queue>();
    const std::lock_guard lock(queue->mutex);
    queue->waiting.push_back(content);
    // Of three quick calls the first starts the thread and the other two just leave their
    // notifications to it.
    if (std::exchange(queue->showing, true))
        return;
    std::thread([queue = queue] {
        for (;;) {
            NotificationContent next;
            {
                const std::lock_guard lock(queue->mutex);
                if (queue->waiting.empty()) {
                    // Cleared under the lock that found the queue empty; otherwise a notification
                    // added in between would count on a thread that is about to end.
                    queue->showing = false;
                    return;
                }
                next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
            }
            // Runs outside the lock, so a slow server does not hold up `add`.
            if (!show(next))
                std::fputs(("Quorvello: " + Utf8::controlsEscaped(next.title) + ": "
                            + Utf8::controlsEscaped(next.body) + "\n")
                               .c_str(),
                           stderr);
        }
    }).detach();
}

} // namespace quorvello
