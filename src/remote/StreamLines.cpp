/*
 * Collects bytes in `partial_` across calls, so a line may arrive in many pieces: "ab\ncd" yields
 * "ab" and holds "cd" back for the next `add` or for `end`.
 */
#include "remote/StreamLines.h"

namespace quorvello {

void StreamLines::add(std::string_view bytes, std::deque<std::string>& into)
{
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // The check comes before the append: with a limit of 5, four held bytes and a piece of two
        // start the skipping.
        if (!skipping_ && partial_.size() + piece.size() > longest_) {
            skipping_ = true;
            partial_.clear();
        }
        if (!skipping_)
            partial_.append(piece);
        if (end == std::string_view::npos)
            return;
        complete(into);
        bytes.remove_prefix(end + 1);
    }
}

void StreamLines::end(std::deque<std::string>& into)
{
    if (!partial_.empty() || skipping_)
        complete(into);
}

void StreamLines::complete(std::deque<std::string>& into)
{
    if (!skipping_) {
        if (partial_.ends_with('\r'))
            partial_.pop_back();
        into.push_back(std::move(partial_));
    }
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    partial_.clear();
    skipping_ = false;
}

} // namespace quorvello
