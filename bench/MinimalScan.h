#pragma once

#include <cstddef>

namespace quorvello::bench {

// The yardstick of the process benchmarks: one minimal scan of this computer's processes, as the least a program can
// do to know them: /proc listed, and each process's /proc/<pid>/stat read and /proc/<pid>/exe link read, in plain
// system calls. Gives the number of processes scanned.
std::size_t minimalScan();

// The CPU time of one minimal scan in microseconds, the average of `scans` of them.
double minimalScanMicroseconds(int scans = 50);

} // namespace quorvello::bench
