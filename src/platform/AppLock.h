#pragma once

#include "core/UniqueFd.h"

#include <sys/types.h>

#include <filesystem>

// The single-instance lock of the app: an exclusive flock on "app.lock" in the state folder, held for as long as
// the descriptor stays open, so it ends with the process whatever way it ends. Nothing is ever written into the
// file and it is never deleted.
namespace quorvello::AppLock {

std::filesystem::path file();
// Opens app.lock read-write (created when missing; mode 0600 whatever the umask; never through a link, which is
// removed; not inherited by child processes) and takes the lock without waiting. An empty descriptor when the file
// cannot be opened or another process holds the lock.
UniqueFd take();
// Whether some process holds the lock (a running app), as the system lists the locks: asking takes no lock, so an
// app that takes it at that moment is not kept from it.
bool held();
// Whether the process `pid` holds the lock: it is the running app, whatever else is known of it.
bool heldBy(pid_t pid);

} // namespace quorvello::AppLock
