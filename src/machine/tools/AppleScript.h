#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one AppleScript statement the machine's osascript understands:
// do shell script "<command>" [with administrator privileges] [with prompt "<text>"]
// with the clauses in either order. String literals take the escapes \" \\ \n \r and \t.
namespace quorvello::AppleScript {

struct ShellScript {
    std::string command;
    bool administrator = false;
    std::optional<std::string> prompt;
};

std::optional<ShellScript> parseShellScript(std::string_view source);

} // namespace quorvello::AppleScript
