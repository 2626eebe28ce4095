#pragma once

#include "core/Json.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// What the MCP server reads from its client: lines of bounded length, and each message's id as the client wrote it.
namespace quorvello::MCPServer {

// The longest line read; a longer one is skipped to its line feed without being kept.
inline constexpr std::size_t longestLine = 4 * 1024 * 1024;

enum class LineRead { line, tooLong, end };

// Reads the next line of `in` into `line`, without its line feed; a last line without one counts. A line longer
// than longestLine gives tooLong and an empty `line` once its line feed (or the end of input) has been passed, so
// that memory stays bounded by longestLine whatever the client sends. end once nothing is left.
LineRead readLine(std::istream& in, std::string& line);

// The text that echoes `id`, the id parsed out of `line`, exactly as the client wrote it: a number keeps the digits
// of the line (a whole number too large for 64 bits stays whole, 1.0 stays 1.0, -0 stays -0), any other value is
// written compactly. Nothing when the id cannot be written as JSON.
std::optional<std::string> idText(std::string_view line, const Json& id);

} // namespace quorvello::MCPServer
