#pragma once

#include <filesystem>

namespace quorvello::testing {

// A small, empty file system (tmpfs) mounted over a folder, in a mount namespace of the test process's own that the
// programs it starts share, so that a test can fill up the disk a program writes to. Unmounted at the end of its
// life. Needs root: without it, or when the namespace or the mount cannot be made, mounted() is false.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path over);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Takes up every byte and every file left, with files in a folder of its own on the disk.
    void fill() const;
    // Gives back what fill() took.
    void free() const;

private:
    std::filesystem::path over_;
    bool mounted_ = false;
};

} // namespace quorvello::testing
