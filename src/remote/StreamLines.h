#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quorvello {

// Cuts a stream's bytes into its lines, each ended by "\n" (a "\r" before it is dropped). A line longer than the
// limit is dropped as it arrives: its bytes are never kept beyond the limit.
class StreamLines {
public:
    explicit StreamLines(std::size_t longest) : longest_(longest) {}

    // Appends the lines that the bytes complete to `into`.
    void add(std::string_view bytes, std::deque<std::string>& into);
    // The stream ended: the last line, when it had no line end, is appended too.
    void end(std::deque<std::string>& into);

private:
    void complete(std::deque<std::string>& into);

    std::size_t longest_;
    std::string partial_;
    // The line under way is too long: its bytes are skipped up to its end.
    bool skipping_ = false;
};

} // namespace quorvello
