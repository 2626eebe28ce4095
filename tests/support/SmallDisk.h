#pragma once

#include "support/TempDir.h"

#include <cstddef>
#include <filesystem>
#include <string>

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
    // Takes up every byte and every file left, with files in a folder of its own on the disk, but for `leaving`
    // bytes (whole pages of 4 KiB) and, when it leaves any, a few files.
    void fill(std::size_t leaving = 0) const;
    // Takes up every file left, but none of the bytes: a disk without free inodes.
    void fillFiles() const;
    // Gives back what fill() and fillFiles() took.
    void free() const;
    // Makes a folder on the disk read-only (a read-only mount of it over itself), or writable again. The programs
    // that hold files open there for writing keep them.
    bool readOnly(const std::filesystem::path& folder) const;
    void writable(const std::filesystem::path& folder) const;

private:
    std::filesystem::path over_;
    bool mounted_ = false;
};

// A folder whose entries no one can add, remove or rename while it lives (the file system's immutable flag, which
// root too must honour), as a state folder that cannot be written: the files in it can still be written in place,
// and its subfolders are as they were. Needs root and a file system that keeps the flag; set() says whether it
// holds. The flag is taken off again at the end of its life.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::filesystem::path folder);
    ~ImmutableFolder();
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool set() const { return set_; }
    // Takes the flag off before the end of its life.
    void clear();

private:
    std::filesystem::path folder_;
    bool set_ = false;
};

// While it lives, the programs that the test starts, which inherit its environment, find some writes failing, or
// slow: `entries` as support/FailingDisk.cpp takes them, "rename:config.json" (a rename onto config.json fails),
// "fsync:hold" (flushing hold, or a temporary file that is to replace it, fails), "read:config.json" (opening it to
// read fails with an I/O error), "unnamed:Quorvello" (no file without a name can be made in the state folder),
// "exchange:config.json" (no name can be exchanged with it: ENOSYS) or "slow:config.json" (flushing it takes 50 ms
// longer; "slow1500:config.json" 1.5 s), separated by blanks.
// The programs started meanwhile keep it after it ends, until mend().
class FailingWrites {
public:
    explicit FailingWrites(const std::string& entries);

    // Every write succeeds again, in the programs that run already too.
    void mend() const;

private:
    TempDir folder_;
    ScopedEnv preload_;
    ScopedEnv entries_;
};

} // namespace quorvello::testing
