#pragma once

#include "core/Clock.h"
#include "core/Inotify.h"
#include "core/Loop.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorvello {

// Tells its owner, on the loop's thread, that a file may have changed, for the owner to look at it again: after the
// change notices that concern the file (written, replaced, created, removed, its mode changed), the loss of notices
// or its folder going away, and, while no notice can be had, every `pollInterval`. It polls while the registry has
// no instance or watch for it (the user has none left) or while the folder is missing, tries again for notices at
// each poll, and stops polling once it has them. Nothing is told once it is destroyed.
class FileWatch {
public:
    FileWatch(Loop& loop, std::filesystem::path file, Duration pollInterval, std::function<void()> onChange,
              Inotify& notices = Inotify::process());
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Without notices: it polls.
    bool polling() const { return !subscription_.active(); }

private:
    // What the registry's sink reaches from any thread: it asks for one look at a time on the loop's thread.
    struct Inbox {
        std::atomic<bool> pending = false;
        FileWatch* owner = nullptr;
    };

    // Subscribes, or polls while that fails.
    void subscribe();
    void noticed();
    void poll();

    Loop& loop_;
    std::filesystem::path file_;
    Duration pollInterval_;
    std::function<void()> onChange_;
    Inotify& notices_;
    std::shared_ptr<Inbox> inbox_;
    Inotify::Subscription subscription_;
    std::shared_ptr<void> reader_;
    ScopedTask poll_;
};

} // namespace quorvello
