#include "core/Text.h"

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

} // namespace quorvello::Text
