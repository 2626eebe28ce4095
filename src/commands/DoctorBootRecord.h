#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What `doctor` sees for itself of the boot's record that the running app keeps (host/BootRecord.h). The app tells
// why it cannot keep the record in its status reply, but a request and its reply need the state folder written: a
// folder that cannot be written keeps out both the app's own record and its word.
namespace quorvello::CLI {

struct BootRecordSight {
    // The record's file.
    std::filesystem::path file;
    // The start time that the running app (the process of the heartbeat's pid, which holds the app's lock) wrote in
    // its heartbeat, 0 where it could not read its own; nothing where no process of the heartbeat holds the lock.
    std::optional<std::uint64_t> written;
    // The start time that this process, counting from the record, finds for that process; nothing where it cannot.
    std::optional<std::uint64_t> counted;
    // Why nothing can be written in the record's folder (an errno value); 0 where it can.
    int unwritable = 0;
};

// Why the running app cannot keep the record, as the app tells it ("<file>: <reason>"): the app counts from another
// boot time than the record gives (the two start times differ), and cannot put its own record back, since nothing can
// be written in the record's folder. Empty otherwise, also where the folder can be written: the app then puts its
// record back at its next beat.
std::string unkeptByTheApp(const BootRecordSight& sight);

// The sight as this process has it now.
BootRecordSight sightOfBootRecord();

} // namespace quorvello::CLI
