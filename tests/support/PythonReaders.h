#pragma once

#include "core/Json.h"

#include <filesystem>
#include <vector>

namespace quorvello::testing {

// Python's tomllib, and Python's json, reading each file: the document, or {"error": ...}.
std::vector<Json> parsedByTomllib(const std::vector<std::filesystem::path>& files);
std::vector<Json> parsedByPythonJson(const std::vector<std::filesystem::path>& files);
// Python's json refusing NaN and the infinities, which are no JSON.
std::vector<Json> parsedByStrictPythonJson(const std::vector<std::filesystem::path>& files);

} // namespace quorvello::testing
