#include "core/Text.h"

#include <algorithm>

namespace quorvello::Text {

std::string joined(std::span<const std::string> texts, std::string_view separator)
{
    std::string out;
    for (const std::string& text : texts) {
        if (&text != texts.data())
            out += separator;
        out += text;
    }
    return out;
}

std::vector<std::string_view> pieces(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> result;
    for (auto start = text.find_first_not_of(separators); start != std::string_view::npos;) {
        const auto end = std::min(text.find_first_of(separators, start), text.size());
        result.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
    return result;
}

} // namespace quorvello::Text
