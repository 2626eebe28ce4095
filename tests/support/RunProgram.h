#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvello::testing {

struct ProgramResult {
    // The exit status, or 128 plus the signal that ended the program.
    int status;
    std::string out;
    std::string err;
};

// Runs a program to its end, with `input` as its standard input and `environment` ("NAME=value" entries; the
// test's own when not given), and gives its exit status and what it wrote on standard output and error.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::optional<std::vector<std::string>>& environment = std::nullopt);

} // namespace quorvello::testing
