#pragma once

#include <string>
#include <vector>

namespace quorvello::bench {

// Runs the program (argv[0] is its path) with this process's environment, writes `input` to it, closes its input,
// reads its output to the end, waits for it and gives the output.
std::string runWhole(const std::vector<std::string>& argv, const std::string& input);

// The program's peak resident set in KiB, given `input` and with its output thrown away: the high-water mark of its
// own memory (VmHWM), read as it exits. (The rusage of a child also counts the memory of the process it was started
// from, before its exec.)
long peakResidentKiB(const std::vector<std::string>& argv, const std::string& input = "");

// The 95th percentile, for Google Benchmark's statistics.
double p95(const std::vector<double>& values);

} // namespace quorvello::bench
