#pragma once

#include "core/FileWatch.h"
#include "core/Loop.h"

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <optional>

namespace quorvello {

// Notices that config.json may have changed on disk (a hand edit, another tool) and calls back at once, on the
// loop's thread. It follows the file through the change notices of the state folder, so config.json replaced by a
// rename is seen too, and looks at it every second while no notice can be had (FileWatch); it calls back only when
// config.json's stamp (modification time, size and file number, or its absence) differs from the one last seen.
// Destroying it stops the watch.
class ConfigWatcher {
public:
    // How often config.json is looked at while no change notice can be had.
    static constexpr Duration pollInterval = std::chrono::seconds(1);

    ConfigWatcher(Loop& loop, std::function<void()> onChange);
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

    // Begins watching.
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
    void look();

    Loop& loop_;
    std::function<void()> onChange_;
    std::optional<Stamp> lastStamp_;
    std::optional<FileWatch> watch_;
};

} // namespace quorvello
