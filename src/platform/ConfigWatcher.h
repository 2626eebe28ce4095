#pragma once

#include "core/Loop.h"
#include "core/UniqueFd.h"

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <optional>

namespace quorvello {

// Notices that config.json may have changed on disk (a hand edit, another tool) and calls back at once, on the
// loop's thread. It watches the state folder rather than the file (inotify), so config.json replaced by a rename
// is seen too; every change in the folder wakes it, and it calls back only when config.json's stamp (modification
// time, size and file number, or its absence) differs from the one last seen. Destroying it stops the watch.
class ConfigWatcher {
public:
    ConfigWatcher(Loop& loop, std::function<void()> onChange);
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

    // Begins watching. When the state folder cannot be watched the watcher stays inert and never calls back.
    void start();

private:
    struct Stamp {
        timespec modified;
        off_t size;
        ino_t inode;

        bool operator==(const Stamp& other) const;
    };
    // config.json's stamp; nothing when the file cannot be examined (no file).
    static std::optional<Stamp> stamp();
    void onReadable();

    Loop& loop_;
    std::function<void()> onChange_;
    std::optional<Stamp> lastStamp_;
    UniqueFd inotify_;
    ScopedTask watch_;
};

} // namespace quorvello
