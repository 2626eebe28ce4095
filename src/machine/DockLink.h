#pragma once

#include "core/Json.h"
#include "host/Dock.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// How the machine's Dock (`quorvello-machine dock`) reaches a running app: over the session bus, at a name of the
// app's process, "com.zelmorand.Quorvello.Machine.Dock.App<pid>", the object "/com/zelmorand/Quorvello/Machine/Dock"
// with the interface "com.zelmorand.Quorvello.Machine.Dock": "Reopen" (no arguments, no answer), "Menu" (the menu
// as JSON text, "null" for none) and "Choose" (a title; an empty text when the item ran, else why not). Only the
// emulated Dock uses it.
namespace quorvello::DockLink {

inline constexpr const char* objectPath = "/com/zelmorand/Quorvello/Machine/Dock";
inline constexpr const char* interface = "com.zelmorand.Quorvello.Machine.Dock";
std::string busName(pid_t pid);

// The menu as JSON: an array of {"separator": true} and {"title", "checked", "enabled", "submenu"?}.
Json menuJson(const std::vector<MenuItem>& items);
std::optional<std::vector<MenuItem>> menuFromJson(const Json& value);

// The Dock's side, each a call that waits for the app's answer; the error says why the app did not answer.
struct Answer {
    std::optional<std::string> error;
    std::string text;
};
Answer reopen(pid_t pid);
Answer menu(pid_t pid);
Answer choose(pid_t pid, const std::string& title);

} // namespace quorvello::DockLink
