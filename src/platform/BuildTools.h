#pragma once

#include <set>
#include <string>

// The compilers and build tools that may be moved to the efficiency cores while the lid is closed.
namespace quorvello::BuildTools {

// Their executable names.
const std::set<std::string, std::less<>>& names();

} // namespace quorvello::BuildTools
