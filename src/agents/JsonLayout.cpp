/*
 * Has the JSON parser accept the whole text first, then walks it a second time by byte offset to
 * record where each value, member and element lies. One cursor only ever moves forward: value()
 * chooses by the first character, items() calls value() for each entry, and nesting is followed by
 * that recursion. The walk has no error handling of its own, so it must not run on a text the
 * parser refused.
 */
#include "agents/JsonLayout.h"

#include "core/Json.h"

namespace quorvello::JsonLayout {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Steps through a text that the JSON parser has taken, so every value is well formed and closed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    Value top()
    {
        // The mark is stepped over, not cut off, so offsets count from the start of the text as
        // given.
        if (text_.starts_with(byteOrderMark))
            at_ = byteOrderMark.size();
        skipBlanks();
        return value();
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // A string, its quotes included.
    void skipString()
    {
        // A backslash takes the next character along, so an escaped quote doesn't end the string.
        for (++at_; text_[at_] != '"'; ++at_)
            if (text_[at_] == '\\')
                ++at_;
        ++at_;
    }

    Value value()
    {
        Value found;
        found.begin = at_;
        switch (text_[at_]) {
        case '{':
            found.kind = Value::Kind::object;
            items(found, '}');
            break;
        case '[':
            found.kind = Value::Kind::array;
            items(found, ']');
            break;
        case '"':
            skipString();
            break;
        default:
            // A number, true, false or null: up to the next delimiter.
            while (at_ < text_.size() && std::string_view(",]} \t\r\n").find(text_[at_]) == std::string_view::npos)
                ++at_;
        }
        found.end = at_;
        return found;
    }

    void items(Value& container, char close)
    {
        ++at_;
        for (;;) {
            Item item;
            // In "[1, 2]" the second element gets lead 3, begin 4 and a value ending at 5.
            item.lead = at_;
            skipBlanks();
            // An empty container closes here, and the blanks inside it belong to no item.
            if (text_[at_] == close)
                break;
            item.begin = at_;
            if (container.kind == Value::Kind::object) {
                skipString();
                item.keyEnd = at_;
                // The slice keeps its quotes and so is a JSON text of its own, whose parsing
                // decodes the escapes.
                item.key = JsonText::parse(text_.substr(item.begin, item.keyEnd - item.begin))->get<std::string>();
                skipBlanks();
                ++at_;   // the colon
                skipBlanks();
            }
            item.value = value();
            container.items.push_back(std::move(item));
            skipBlanks();
            if (text_[at_] == close)
                break;
            ++at_;   // the comma
        }
        ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<Value> of(std::string_view text)
{
    if (!JsonText::parse(text))
        return std::nullopt;
    return Scanner(text).top();
}

} // namespace quorvello::JsonLayout
