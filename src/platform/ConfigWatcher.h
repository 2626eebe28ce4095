#pragma once

#include "core/FileWatch.h"
#include "core/Loop.h"
#include "platform/SettingsFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quorvello {

// Notices that config.json may have changed on disk (a hand edit, another tool) and calls back at once, on the
// loop's thread. It follows the file through the change notices of the state folder, so config.json replaced by a
// rename is seen too, and, while config.json is a link of the user's (SettingsFile::linked), through those of the
// linked file's folder as well, also while that folder is gone, so that the file is followed again once its folder is
// made again (a checkout cloned again); it looks at them every second while no notice can be had (FileWatch). It
// calls back only when the stamp of the settings file (SettingsFile::stamp: modification time, size and file number,
// or its absence) differs from the one last seen. Destroying it stops the watch.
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
    void look();
    // Watches the folder of the file that config.json links to now, while it is a link of the user's.
    void follow();

    Loop& loop_;
    std::function<void()> onChange_;
    std::optional<SettingsFile::Stamp> lastStamp_;
    std::optional<FileWatch> watch_;
    // The file that config.json links to, there or not, and its watch; config.json itself while it is no link of the
    // user's.
    std::filesystem::path followed_;
    std::unique_ptr<FileWatch> linked_;
    // A watch of the linked file is changed on a turn of its own, never from within its own notice.
    ScopedTask refollow_;
};

} // namespace quorvello
