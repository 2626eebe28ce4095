#pragma once

#include "support/TempDir.h"

#include <filesystem>

namespace quorvello::testing {

// A shared library of the system damaged for the programs that a test starts from then on, with nothing outside the
// test changed: the test process moves into a mount namespace of its own, which the programs it starts share, and an
// empty file is bound over the library's file, so that the loader finds it too short to be a library. The test process
// keeps what it opened before. Needs root and a process of one thread: without them, or when a mount fails, ready()
// is false.
class HiddenLibrary {
public:
    // `file` is the library's file or a link to it (the one the build links against).
    explicit HiddenLibrary(const std::filesystem::path& file);
    ~HiddenLibrary();
    HiddenLibrary(const HiddenLibrary&) = delete;
    HiddenLibrary& operator=(const HiddenLibrary&) = delete;

    bool ready() const { return ready_; }

private:
    TempDir folder_;
    std::filesystem::path covered_;
    bool ready_ = false;
};

} // namespace quorvello::testing
