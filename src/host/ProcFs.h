#pragma once

#include "core/Clock.h"
#include "core/UniqueFd.h"
#include "host/ProcessTable.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The processes of this Linux system as /proc shows them: the one place that reads it, with the files ProcessFiles keeps
// open. The process table of the host services is built on it, and the emulated machine, which is part of the real
// system, reads it directly.
namespace quorvello::ProcFs {

// The pids with the inode numbers of their /proc entries as marks: the kernel makes a new entry, with a new number,
// for the process that takes over a pid, and keeps a process's entry while it is in use (it may make it again later).
// In the order of their pids.
std::vector<ProcessTable::Entry> listing();
// The same for the pids above `above` only, listed from there on: the positions of a listing of /proc follow the pids
// (a whole listing shows how), so the entries below are not looked at. Nothing when no listing has shown how yet.
std::optional<std::vector<ProcessTable::Entry>> listingAbove(pid_t above);
// The highest pid the system gives out, plus one (/proc/sys/kernel/pid_max); after it, pids are given out again from
// low ones on. Nothing when it cannot be read.
std::optional<pid_t> pidMax();
// Whether /proc shows the processes of this process's own pid namespace, whose pids counts() and the pids given out
// to processes it starts follow.
bool showsOwnNamespace();

// What the system counts of its processes and threads: those started since boot ("processes" of /proc/stat) and
// those existing now (/proc/loadavg), in every pid namespace, and the pid it gave out last, in this process's own.
struct Counts {
    std::uint64_t started = 0;
    std::uint64_t threads = 0;
    pid_t lastPid = 0;
    bool operator==(const Counts&) const = default;
};
std::optional<Counts> counts();
// The system's count of threads and processes started since boot (/proc/stat) and of threads existing now
// (/proc/loadavg), as ProcessTable::tableMark: one more started raises the first, one more ended without another
// started lowers the second. Both count in every pid namespace, so a start in one that this process cannot see
// does not hide an end in its own.
std::uint64_t tableMark();
// From /proc/<pid>/stat. The start time is the boot time that the boot's record gives (BootRecord, looked up once
// per process) plus the start in clock ticks since boot, so every process of the boot computes the same value for
// one process, before a step of the system clock and after it.
std::optional<ProcessTable::Info> info(pid_t pid);
std::optional<std::uint64_t> startTime(pid_t pid);
// Whether the process with this pid is still the one that started at `start`: a process that has ended is gone even
// while its parent has not yet collected it.
bool isSame(pid_t pid, std::uint64_t start);

// The start time, the CPU time (user and system, in nanoseconds) and the image (ProcessTable::Usage) from a read of
// /proc/<pid>/stat. The image is its name and where its code and first stack lie: another program run through exec()
// has another, except where the addresses are not randomised and a program of the same name and layout follows.
struct Times {
    std::uint64_t start = 0;
    std::uint64_t cpu = 0;
    std::uint64_t image = 0;
};

// Opens the process's file (stat, exe, ...), closed on exec().
UniqueFd openProcessFile(pid_t pid, const char* name, int flags);
// A process's record (stat, cmdline and the like) read whole from its open file, from the start: each read has the
// kernel write it afresh. Nothing when it cannot be read, with errno telling why (ESRCH: the process is gone).
std::optional<std::string> readRecord(int fd);
// The same as info() from a stat record already read, and the Times it holds.
std::optional<ProcessTable::Info> infoFrom(pid_t pid, std::string record);
std::optional<Times> timesFrom(std::string record);
// The path a process's link (exe, cwd) points to, as path() gives it, from the link's target.
std::string linkedPath(std::string_view target);

// /proc/<pid>/exe without the " (deleted)" that Linux appends once the file is gone.
std::optional<std::string> path(pid_t pid);
std::vector<std::string> arguments(pid_t pid);
// The text of /proc/<pid>/cmdline cut into arguments: each ends at a NUL, and a last one without its NUL is kept,
// since a process that rewrites its title may leave none. Invalid UTF-8 is repaired.
std::vector<std::string> splitArguments(std::string_view cmdline);
std::optional<std::string> workingDirectory(pid_t pid);
// The boot time that start times count from, in whole seconds.
Time bootTime();
// Why no record of the boot (BootRecord) holds the boot time that this process counts from, as its look at the record
// found; empty when one does, and while the state folder is not there yet.
const std::string& bootRecordUnkept();
// Puts the boot's record back as this process counts from it when it is not (BootRecord::Keeper): why it could not,
// empty when the record holds. Called on one thread, by the process that keeps the record (the app).
std::string keepBootRecord();

// Whether a process holds a flock on the file of this device and inode, or waits for one, as /proc/locks lists them
// (the locks of processes of this pid namespace).
bool flockHeld(dev_t device, ino_t inode);
// Whether the process `pid` holds a flock on that file (not waiting for one), as /proc/locks lists it: the process
// that took the lock, while the lock lasts.
bool flockHeldBy(dev_t device, ino_t inode, pid_t pid);

} // namespace quorvello::ProcFs
