#pragma once

#include "core/Json.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// One process that the program paused (SIGSTOP) or slowed (Priority::slow).
struct Touched {
    pid_t pid = 0;
    // The process's start time in microseconds since 1970, as Procs gives it. With the pid it identifies the
    // process, so a reused pid is never touched.
    std::uint64_t start = 0;
    // The path of its executable.
    std::string path;
    // true: stopped; false: slowed.
    bool paused = false;

    bool operator==(const Touched&) const = default;

    // All four keys, "pid", "start", "path" and "paused", are required.
    static std::optional<Touched> fromJson(const Json& value);
    Json toJson() const;
};

// The change journal of the processes the program paused or slowed, in the state folder:
//   touched.json    the entries in the order they were made, as a compact JSON array; absent when there are none.
//   resume-pids     for the watchdog script, which reads no JSON: "<pid>\t<path>\n" per paused entry; absent when
//                   none is paused. Always written before touched.json, so it never names fewer paused processes.
//   paused, slowed  an older format of those lines, one file per kind: only read, undone and deleted.
// An entry is saved before its change is made and leaves the journal only when the change has been undone or its
// process is gone. A process counts as still running while its pid has the recorded start time and path; the
// path of a process whose executable was replaced since it started is still its path.
namespace Journal {

// Makes the change that a saved entry records, once its pid is seen to have the recorded start time still: stops
// the process, or slows it where that can be undone. A process already stopped by someone else is left as it is,
// since putting the entry back would resume it. Pids below 2 are never touched, this process is never stopped.
// True when the change is in force.
bool carryOut(const Touched& entry);
// Replaces the journal by `list`. True when touched.json now holds it (for an empty list: no longer exists); when
// it could not be written, resume-pids is put back as it was, so both still say what touched.json says.
bool save(const std::vector<Touched>& list);
// Undoes every entry whose process still runs: a paused one is resumed (never this process), a slowed one put back
// to normal. Gives the entries that still run but could not be undone, in their order; the entries of processes
// that are gone are dropped without a signal. Saves nothing: the caller saves what it gives.
std::vector<Touched> undo(const std::vector<Touched>& list);
// Undoes the older files' entries whose pid still runs that path, then deletes the files.
void undoLegacyFiles();
// touched.json's entries: none when it does not exist, nothing when it exists but cannot be read or decoded.
std::optional<std::vector<Touched>> load();

// A process named by a line of resume-pids.
struct Listed {
    pid_t pid = 0;
    std::string path;
};
// The paused processes that resume-pids names, for when touched.json cannot be decoded.
std::vector<Listed> listedForResume();

// What a recovery left of the journal.
struct Recovery {
    // The entries whose process still runs but could not be undone: the journal as it is saved now.
    std::vector<Touched> left;
    // touched.json exists but could not be decoded: both files were kept.
    bool damaged = false;

    bool complete() const { return left.empty() && !damaged; }
};
// Puts back what a program that ended left paused or slowed: undoes the older files, then touched.json, and saves
// what is left. A touched.json that cannot be decoded is never deleted: the paused processes that resume-pids
// names are resumed (each that still runs the recorded path) and both files are kept.
Recovery recover();

} // namespace Journal

} // namespace quorvello
