#pragma once

#include <string>
#include <string_view>

namespace quorvello::testing {

// The piece written `times` times in a row: a text of a chosen length in characters.
inline std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace quorvello::testing
