#pragma once

#include "platform/Config.h"
#include "platform/Hold.h"

#include <ostream>
#include <string>
#include <vector>

namespace quorvello {

// Failed comparisons show a settings record as its config.json text.
inline void PrintTo(const Config& config, std::ostream* out)
{
    *out << config.encoded().value_or("(not encodable)");
}

// A hold as its runtime.json entry.
inline void PrintTo(const Hold& hold, std::ostream* out)
{
    *out << JsonText::compact(hold.toJson());
}

} // namespace quorvello

namespace quorvello::testing {

// A list of words as a failure message shows it: each in brackets, so empty and spaced words stand out.
inline std::string shown(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += "[" + word + "]";
    return text;
}

} // namespace quorvello::testing
