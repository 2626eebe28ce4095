#pragma once

#include "core/Json.h"
#include "support/RunProgram.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello::testing {

// Python 3 running the program with these arguments.
ProgramResult runPython(const std::string& program, const std::vector<std::string>& arguments);

// Python's tomllib, and Python's json, reading each file: the document, or {"error": ...}.
std::vector<Json> parsedByTomllib(const std::vector<std::filesystem::path>& files);
std::vector<Json> parsedByPythonJson(const std::vector<std::filesystem::path>& files);
// Python's json refusing NaN and the infinities, which are no JSON.
std::vector<Json> parsedByStrictPythonJson(const std::vector<std::filesystem::path>& files);

// Python's json reading both files with an object_pairs_hook, which keeps every member of every object in its
// order, a key written twice included, and numbers as exact as they are written: empty when the edited file holds
// the original's top-level members, in their order and each with the same value, but for those of the keys given,
// which may differ, come or go; else the two readings.
std::string pairsKeptBut(const std::filesystem::path& original, const std::filesystem::path& edited,
                         const std::vector<std::string>& keys);

} // namespace quorvello::testing
