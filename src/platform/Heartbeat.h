#pragma once

#include "core/Clock.h"
#include "core/Files.h"
#include "platform/StateFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// The app's heartbeat: every tick the app rewrites "alive" in the state folder, so that another process (the
// watchdog) can tell whether it still runs. "alive" holds three decimal numbers separated by single blanks, without
// a line end: the Unix time of the beat in whole seconds, the app's pid and the app's start time in microseconds
// (as Procs gives it; 0 when it could not be read). It exists from the app's first tick until a quit or a recovery
// that left nothing changed.
namespace quorvello::Heartbeat {

StateFiles::Path file();

// The beats of this process, in the state folder of the time it was made. What does not change from one beat to the
// next (the pid, the start time, the file names) is worked out once, so that a beat costs the four system calls of
// replacing a file and creates no file (Files::Rewriter: the beat before lies beside "alive" until the beater goes).
// The file is not flushed to disk: after a power loss the watchdog finds the process of the pid gone, or for a file
// that lost its content, a stale modification time.
class Beater {
public:
    Beater();
    // Rewrites "alive" for this process, atomically. When that fails (a full disk) the file's modification time is
    // moved to now instead, which needs no room, so the beat still shows. Gives why the rewrite failed; nothing
    // when it worked.
    std::error_code beat();
    // Puts the boot's record back as this process counts from it (Procs::keepBootRecord), so that the processes
    // started after a step of the clock, the watchdog among them, find this process by its start time. When it
    // cannot, the system log says why, once, and again only after it could in between.
    void keepBootRecord();
    // Why the boot's record could not be kept at the last look, "<file>: <reason>"; empty while it holds.
    const std::string& bootRecordUnkept() const { return recordUnkept_; }

private:
    const std::string pid_;
    // Read again at the next beat while it could not be read.
    std::optional<std::uint64_t> start_;
    Files::Rewriter file_;
    std::string recordUnkept_;
};

// What "alive" holds: the time of the beat, the pid and the start time of the process that beat; nothing when it holds
// anything else, or cannot be read.
struct Beat {
    std::uint64_t seconds = 0;
    std::uint64_t pid = 0;
    std::uint64_t start = 0;
};
std::optional<Beat> lastBeat();

// The process that wrote "alive" still runs (same pid and start time, or the pid holds the app's lock) and beat
// less than 120 seconds ago (the later of the time written and the file's modification time), or the machine woke
// less than 180 seconds ago (the beat is old because it slept). A start time of 0, a missing file or a process that
// is gone is never alive; a file that does not hold exactly three numbers is alive while it was modified less than
// 90 seconds ago.
bool appIsAlive();
// When the machine last woke from sleep, in whole seconds; nothing when it cannot be read or is not positive.
std::optional<Time> lastWake();

} // namespace quorvello::Heartbeat
