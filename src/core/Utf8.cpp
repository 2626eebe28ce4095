#include "core/Utf8.h"

#include <unicode/utf8.h>

namespace quorvello::Utf8 {

namespace {

template <typename OnCodePoint>
void forEachCodePoint(std::string_view bytes, OnCodePoint onCodePoint)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!onCodePoint(c, bytes.substr(start, i - start)))
            return;
    }
}

} // namespace

bool isValid(std::string_view bytes)
{
    bool valid = true;
    forEachCodePoint(bytes, [&](UChar32 c, std::string_view) { return valid = c >= 0; });
    return valid;
}

std::string repaired(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    forEachCodePoint(bytes, [&](UChar32 c, std::string_view sequence) {
        out += c < 0 ? std::string_view("\xEF\xBF\xBD") : sequence;
        return true;
    });
    return out;
}

} // namespace quorvello::Utf8
