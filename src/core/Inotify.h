#pragma once

#include "core/Loop.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorvello {

// The process's change notices: one inotify instance that every watcher of the process shares, since a user has
// few (128 by default, for all of the user's programs together). A watcher subscribes to a file, which is followed
// through its folder's watch, and is handed the notices that concern it. The instance is made at the first
// subscription, tried for again at each later one while it could not be made, and kept once made. Safe to use from
// any thread.
class Inotify {
public:
    // The subscribed file may have changed: it was written, replaced, created, removed or its mode changed, notices
    // were lost, or its folder is gone from its path (deleted or moved away), which ends the subscription. Runs on
    // whichever thread reads the notices, with the registry locked: it must be brief, and must neither subscribe nor
    // end a subscription.
    using Sink = std::function<void()>;

    class Subscription;

    Inotify();
    ~Inotify();
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    // The registry of this process, which every watcher uses unless a test gives its own.
    static Inotify& process();

    // Subscribes `sink` to the file's notices. A subscription that could not be made says why.
    Subscription subscribe(const std::filesystem::path& file, Sink sink);

    // Reads every notice that waits and hands it to the subscribers it concerns. Never waits itself.
    void readNotices();

    // Reads the notices on the loop's thread as they come, for as long as the returned handle lives; the loop
    // watches the instance once, however many handles there are. Nothing while there is no instance.
    [[nodiscard]] std::shared_ptr<void> readOn(Loop& loop);

    // `report` runs once in the registry's life, the first time a subscription cannot be made for want of an
    // instance or a watch (the user has none left), with that error: at once when that has happened already, else
    // on the thread that then subscribes. A later `report` replaces one that has not run.
    void onShortage(std::function<void(int error)> report);

    // Whether the error of a subscription means that the user has no instance or watch left.
    static bool shortage(int error);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// One subscriber's place in the registry; its sink is not called once this is gone.
class Inotify::Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { end(); }

    // Made, and its folder still where it was when it was made.
    bool active() const { return over_ && !*over_; }
    // Why it could not be made: EMFILE or ENFILE (no instance), ENOSPC (no watch), ENOENT (no folder), ...; 0 when
    // it was made.
    int error() const { return error_; }
    void end();

private:
    friend class Inotify;
    Subscription(std::shared_ptr<Shared> shared, int watch, std::uint64_t id,
                 std::shared_ptr<std::atomic<bool>> over);
    explicit Subscription(int error) : error_(error) {}

    std::shared_ptr<Shared> shared_;
    int watch_ = -1;
    std::uint64_t id_ = 0;
    std::shared_ptr<std::atomic<bool>> over_;
    int error_ = 0;
};

} // namespace quorvello
