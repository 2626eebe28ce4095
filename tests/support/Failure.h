#pragma once

#include <exception>
#include <string>

namespace quorvello::testing {

// The text of the exception the call throws, or "" when it throws none.
template <typename Call>
std::string failureOf(Call call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace quorvello::testing
