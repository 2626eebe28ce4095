#include "agents/TomlScreen.h"

#include <cstddef>

namespace quorvello::TomlScreen {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool ascii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

bool startsKey(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '"' || c == '\'';
}

// Steps through the text as the parser reads it, byte by byte: a character that is not ASCII starts with a byte of
// 0x80 or more, and every other byte of it is one too.
class Screen {
public:
    explicit Screen(std::string_view text) : text_(text)
    {
        if (text_.starts_with(byteOrderMark))
            at_ = byteOrderMark.size();
    }

    std::optional<std::string> hazard()
    {
        while (at_ < text_.size() && !found_) {
            const char c = text_[at_];
            if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
                if (c == '\n')
                    nextLine();
                bare_ = false;
                ++at_;
                continue;
            }
            if (!ascii(c)) {
                found("a character that isn't ASCII outside a string");
            } else if (c == '#') {
                skipTo('\n');
            } else if (bare_ && std::string_view("]},").find(c) == std::string_view::npos) {
                ++at_;
            } else if (c == '"' || c == '\'') {
                string(c);
            } else if (!key_ && !header_ && std::string_view("[{]},=").find(c) == std::string_view::npos) {
                bare_ = true;
                ++at_;
            } else {
                bare_ = false;
                other(c);
            }
            lineStart_ = false;
        }
        return found_;
    }

private:
    void found(const std::string& what) { found_ = what + ", line " + std::to_string(line_); }

    void nextLine()
    {
        ++line_;
        lineStart_ = true;
        header_ = false;
        key_ = open_.empty();
    }

    void skipTo(char end)
    {
        while (at_ < text_.size() && text_[at_] != end)
            ++at_;
    }

    void string(char quote)
    {
        const std::string triple(3, quote);
        const bool multiLine = text_.substr(at_).starts_with(triple);
        if (quote == '"' && multiLine)
            multiLineBasic();
        else if (quote == '"')
            basic();
        else
            literal(multiLine ? std::string_view(triple) : text_.substr(at_, 1), multiLine);
    }

    // A table header begins with the line's first "[" outside arrays and inline tables; its own brackets nest
    // nothing. Keys begin a line outside arrays, and follow an inline table's brace or comma; values follow "=".
    void other(char c)
    {
        if (c == '[' && lineStart_ && open_.empty()) {
            header_ = true;
            std::size_t first = at_ + 1;
            if (first < text_.size() && text_[first] == '[')
                ++first;
            while (first < text_.size() && (text_[first] == ' ' || text_[first] == '\t'))
                ++first;
            if (first < text_.size() && !startsKey(text_[first]) && text_[first] != ']')
                found("a table header that starts with no key");
            at_ = first;
            return;
        }
        if (!header_) {
            if (c == '[' || c == '{')
                open_.push_back(c);
            else if ((c == ']' || c == '}') && !open_.empty())
                open_.pop_back();
            if (c == '=' || c == '[' || c == ']' || c == '}')
                key_ = false;
            else if (c == '{' || (c == ',' && !open_.empty() && open_.back() == '{'))
                key_ = true;
        }
        ++at_;
    }

    // Steps over closing quotes, with the up to two quotes more that a multi-line string may end with.
    void close(std::string_view quotes, bool multiLine)
    {
        at_ += quotes.size();
        for (int more = 0; multiLine && more < 2 && at_ < text_.size() && text_[at_] == quotes[0]; ++more)
            ++at_;
    }

    // A literal string, or a multi-line one: up to its closing quotes, or the line end that a one-line string may
    // not reach.
    void literal(std::string_view quotes, bool multiLine)
    {
        for (at_ += quotes.size(); at_ < text_.size(); ++at_) {
            if (text_.substr(at_).starts_with(quotes))
                return close(quotes, multiLine);
            if (text_[at_] == '\n') {
                if (!multiLine)
                    return;
                ++line_;
            }
        }
    }

    void basic()
    {
        for (++at_; at_ < text_.size() && text_[at_] != '\n'; ++at_) {
            if (text_[at_] == '"')
                return close("\"", false);
            if (text_[at_] == '\\')
                ++at_;
        }
    }

    // The parser asks whether the character after a backslash is white space; after a line-ending backslash, it
    // asks it of every character up to the first that is none.
    void multiLineBasic()
    {
        for (at_ += 3; at_ < text_.size(); ++at_) {
            if (text_.substr(at_).starts_with("\"\"\""))
                return close("\"\"\"", true);
            if (text_[at_] == '\n')
                ++line_;
            if (text_[at_] != '\\' || at_ + 1 == text_.size())
                continue;
            std::size_t next = at_ + 1;
            while (next < text_.size() && std::string_view(" \t\r\n").find(text_[next]) != std::string_view::npos)
                line_ += text_[next++] == '\n' ? 1 : 0;
            if (next < text_.size() && !ascii(text_[next]))
                return found("a character that isn't ASCII after a backslash in a multi-line string");
            // An escape takes the one character after the backslash; the white space trimmed is stepped over.
            at_ = next == at_ + 1 ? next : next - 1;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
    // Only blanks stand before `at_` on its line.
    bool lineStart_ = true;
    // Within a table header's line.
    bool header_ = false;
    // Where a key may stand; elsewhere values do.
    bool key_ = true;
    // Within a value that is no string, array or inline table (a number, a date, a word): the parser reads it up to
    // the next blank or delimiter, quotes and brackets included.
    bool bare_ = false;
    // The brackets of the arrays and the braces of the inline tables open, innermost last.
    std::string open_;
    std::optional<std::string> found_;
};

} // namespace

std::optional<std::string> hazard(std::string_view text)
{
    return Screen(text).hazard();
}

} // namespace quorvello::TomlScreen
