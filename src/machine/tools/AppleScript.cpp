/*
 * Parses one shell script statement into its command, administrator flag and prompt. A reader
 * moves a view forward over the source as it consumes words and string literals, and the parser
 * asks it for the fixed opening, the command and then clauses until the text ends. Text that
 * doesn't fit gives nullopt, never a partial result. The view owns nothing, so the source must
 * outlive the reader.
 */
#include "machine/tools/AppleScript.h"

#include <cctype>

namespace quorvello::AppleScript {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    void skipBlanks()
    {
        while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t' || rest_[0] == '\n' || rest_[0] == '\r'))
            rest_.remove_prefix(1);
    }
    bool atEnd()
    {
        skipBlanks();
        return rest_.empty();
    }
    // Consumes the words, separated by any blanks.
    bool words(std::string_view expected)
    {
        // Restored on a mismatch, even after some words matched: both clauses begin with "with",
        // and the second must be tried from the same place.
        std::string_view saved = rest_;
        while (!expected.empty()) {
            skipBlanks();
            const auto end = expected.find(' ');
            const std::string_view word = expected.substr(0, end);
            expected.remove_prefix(end == std::string_view::npos ? expected.size() : end + 1);
            // Without this, "prompt" would match the start of "prompts". A quote may follow
            // directly, since it is neither letter nor digit.
            const bool partOfLongerWord = rest_.size() > word.size()
                && std::isalnum(static_cast<unsigned char>(rest_[word.size()]));
            if (!rest_.starts_with(word) || partOfLongerWord) {
                rest_ = saved;
                return false;
            }
            rest_.remove_prefix(word.size());
        }
        return true;
    }
    std::optional<std::string> string()
    {
        skipBlanks();
        if (rest_.empty() || rest_[0] != '"')
            return std::nullopt;
        std::string value;
        for (std::size_t i = 1; i < rest_.size(); ++i) {
            const char c = rest_[i];
            if (c == '"') {
                // Drops the literal with both quotes: in "ab" the closing quote is at index 3, so
                // 4 characters go.
                rest_.remove_prefix(i + 1);
                return value;
            }
            if (c != '\\') {
                value += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so the literal is
            // unfinished.
            if (++i == rest_.size())
                return std::nullopt;
            switch (rest_[i]) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
};

} // namespace

std::optional<ShellScript> parseShellScript(std::string_view source)
{
    Reader reader(source);
    if (!reader.words("do shell script"))
        return std::nullopt;
    auto command = reader.string();
    if (!command)
        return std::nullopt;
    ShellScript script{*command, false, std::nullopt};
    while (!reader.atEnd()) {
        // A clause already seen is skipped here, so a repeated one reaches the else and fails the
        // parse.
        if (!script.administrator && reader.words("with administrator privileges")) {
            script.administrator = true;
        } else if (!script.prompt && reader.words("with prompt")) {
            script.prompt = reader.string();
            if (!script.prompt)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return script;
}

} // namespace quorvello::AppleScript
