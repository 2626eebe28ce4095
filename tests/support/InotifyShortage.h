#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace quorvello::testing {

// Whether the user may make an inotify instance now: a test of the notices themselves needs one, and the user's
// other programs may hold all there are.
bool inotifyInstanceLeft();
// The inotify instances that the process holds.
int inotifyInstancesOf(pid_t pid);

// A user namespace of the test process's own, its root this computer's root, in which the user may hold at most
// `instances` inotify instances: what the test's programs open counts against that limit too, so a test can use them
// all up without taking one from the user's other programs. Entered at once, for the rest of the process's life; it
// needs root and a process of one thread. Where it cannot be made, entered() is false and nothing changed.
class OwnUserNamespace {
public:
    explicit OwnUserNamespace(int instances);
    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

// A helper process that holds every inotify instance the user has left but `left`, until the end of its life: in
// the user's own namespace when the test entered one (OwnUserNamespace), else of this computer's.
class InotifyHoard {
public:
    explicit InotifyHoard(std::size_t left = 0);

    // How many it holds; -1 when it could not take them all.
    int taken() const { return taken_; }

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> helper_;
    int taken_ = -1;
};

} // namespace quorvello::testing
