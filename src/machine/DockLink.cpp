/*
 * Carries the Dock's requests to an app's process over the session bus and turns menus into JSON
 * and back. The three requests share one blocking call that returns either an error or the
 * answer's text. The two menu converters mirror each other and recurse through submenus; reading
 * is strict about structure but lenient about flags.
 */
#include "machine/DockLink.h"

#include "host/SessionBus.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace quorvello::DockLink {

namespace {

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// Calls the method of the app's process with at most one text argument and reads its text answer, if any.
Answer call(pid_t pid, const char* method, const std::optional<std::string>& argument)
{
    const auto bus = SessionBus::open(std::chrono::seconds(2));
    if (!bus)
        return {.error = "no session bus", .text = {}};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    const std::string name = busName(pid);
    const int called = argument ? sd_bus_call_method(bus.get(), name.c_str(), objectPath, interface, method, &error,
                                                     &raw, "s", argument->c_str())
                                : sd_bus_call_method(bus.get(), name.c_str(), objectPath, interface, method, &error,
                                                     &raw, "");
    // Takes over the reply whatever the result; after a failed call it is null, which
    // sd_bus_message_unref accepts.
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(raw);
    Answer answer;
    if (called < 0) {
        // sd-bus returns a negative errno value, so its sign is turned for strerror when the error
        // carries no message of its own.
        answer.error = error.message ? error.message : std::strerror(-called);
    } else if (char type = 0; sd_bus_message_peek_type(reply.get(), &type, nullptr) > 0 && type == 's') {
        const char* text = nullptr;
        // The text points into the message, so it is copied before the reply is released on
        // return.
        if (sd_bus_message_read(reply.get(), "s", &text) >= 0 && text)
            answer.text = text;
    }
    sd_bus_error_free(&error);
    return answer;
}

// A Boolean member, else the fallback.
bool flag(const Json& entry, const char* key, bool fallback)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

} // namespace

std::string busName(pid_t pid)
{
    // An element of a bus name may not begin with a digit, so the pid cannot stand alone: process
    // 321 ends in ".App321".
    return std::string(interface) + ".App" + std::to_string(pid);
}

Json menuJson(const std::vector<MenuItem>& items)
{
    Json array = Json::array();
    for (const MenuItem& item : items) {
        if (item.separator) {
            array.push_back({{"separator", true}});
            continue;
        }
        Json entry = {{"title", item.title}, {"checked", item.checked}, {"enabled", item.enabled}};
        // An empty submenu is left out, so it reads back as an item without one.
        if (!item.submenu.empty())
            entry["submenu"] = menuJson(item.submenu);
        array.push_back(std::move(entry));
    }
    return array;
}

std::optional<std::vector<MenuItem>> menuFromJson(const Json& value)
{
    // This also turns down the JSON null that stands for no menu, so the caller gets nothing
    // rather than an empty list.
    if (!value.is_array())
        return std::nullopt;
    std::vector<MenuItem> items;
    for (const Json& entry : value) {
        // One malformed entry, at whatever depth, makes the whole menu unreadable; no partial menu
        // is returned.
        if (!entry.is_object())
            return std::nullopt;
        MenuItem item;
        if (flag(entry, "separator", false)) {
            item.separator = true;
        } else {
            const auto title = entry.find("title");
            if (title == entry.end() || !title->is_string())
                return std::nullopt;
            item.title = title->get<std::string>();
            item.checked = flag(entry, "checked", false);
            // An item that does not say otherwise can be chosen, while a missing check mark means
            // unchecked. A value that is not a Boolean counts as missing.
            item.enabled = flag(entry, "enabled", true);
            if (const auto submenu = entry.find("submenu"); submenu != entry.end()) {
                auto inner = menuFromJson(*submenu);
                if (!inner)
                    return std::nullopt;
                item.submenu = std::move(*inner);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

Answer reopen(pid_t pid)
{
    return call(pid, "Reopen", std::nullopt);
}

Answer menu(pid_t pid)
{
    return call(pid, "Menu", std::nullopt);
}

Answer choose(pid_t pid, const std::string& title)
{
    return call(pid, "Choose", title);
}

} // namespace quorvello::DockLink
