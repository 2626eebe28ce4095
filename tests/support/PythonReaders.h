#pragma once

#include "core/Json.h"

#include <filesystem>
#include <vector>

namespace quorvello::testing {

// Python's tomllib, and Python's json, reading each file: the document, or {"error": ...}.
std::vector<Json> parsedByTomllib(const std::vector<std::filesystem::path>& files);
std::vector<Json> parsedByPythonJson(const std::vector<std::filesystem::path>& files);

} // namespace quorvello::testing
