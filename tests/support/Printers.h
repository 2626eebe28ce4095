#pragma once

#include "platform/Config.h"
#include "platform/Hold.h"

#include <ostream>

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
