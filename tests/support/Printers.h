#pragma once

#include "platform/Config.h"

#include <ostream>

namespace quorvello {

// Failed comparisons show a settings record as its config.json text.
inline void PrintTo(const Config& config, std::ostream* out)
{
    *out << config.encoded().value_or("(not encodable)");
}

} // namespace quorvello
