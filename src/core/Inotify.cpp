/*
 * Turns inotify events into calls of the sinks subscribed to single files. A subscription is kept
 * under the descriptor of its folder's watch, so an event is matched by descriptor first and by
 * file name second. All state sits in one shared block behind a mutex; sinks run with it locked,
 * the shortage report without. Subscriptions own that block too, so they can still end after the
 * registry is gone. Sinks are called only while readNotices() or a loop joined through readOn()
 * reads the instance.
 */
#include "core/Inotify.h"

#include "core/UniqueFd.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello {

namespace {

// A file replaced by a rename, written in place, created, removed or its mode changed; the folder gone from its path.
constexpr std::uint32_t watchedEvents = IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE
    | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

struct Inotify::Shared {
    struct Subscriber {
        std::uint64_t id;
        std::string name;
        Sink sink;
        // Shared with the Subscription, whose active() reads it without the lock, hence atomic.
        std::shared_ptr<std::atomic<bool>> over;
    };

    std::mutex mutex;
    UniqueFd instance;
    // The subscribers of each watch, by its descriptor.
    std::map<int, std::vector<Subscriber>> watches;
    std::uint64_t nextId = 0;
    // Weak, so that the handles given out decide how long a loop watches the instance.
    std::map<Loop*, std::weak_ptr<ScopedTask>> readers;
    std::optional<int> shortage;
    std::function<void(int)> report;
    bool reported = false;

    // The report to run now, outside the lock, when one is due.
    std::function<void()> dueReport()
    {
        // Due once a shortage has occurred and a report is set, in whichever order the two came.
        if (!shortage || !report || reported)
            return {};
        reported = true;
        return [report = std::exchange(report, {}), error = *shortage] { report(error); };
    }
    void readAll();
    void hand(const inotify_event& event);
    void remove(int watch, std::uint64_t id);
};

void Inotify::Shared::readAll()
{
    const std::lock_guard lock(mutex);
    if (!instance)
        return;
    // Aligned so that events can be read in place, and large enough for an event with the longest
    // file name, without which read() would fail.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(instance.get(), buffer, sizeof buffer);
        // The instance is non-blocking, so an empty queue ends the loop here instead of waiting.
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            hand(*event);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void Inotify::Shared::hand(const inotify_event& event)
{
    // The kernel dropped events and does not say which, so every subscriber is told to look again.
    if (event.mask & IN_Q_OVERFLOW) {
        for (auto& [watch, subscribers] : watches)
            for (auto& subscriber : subscribers)
                subscriber.sink();
        return;
    }
    const auto found = watches.find(event.wd);
    if (found == watches.end())
        return;
    // A folder gone from its path (deleted, or moved away and still watched where it went) ends the watch.
    const bool over = event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF);
    // The name is padded with NULs that len counts, so it is taken up to the first NUL. An event
    // on the folder itself has no name.
    const std::string_view name = event.len > 0 ? std::string_view(event.name) : std::string_view();
    for (auto& subscriber : found->second) {
        if (over)
            *subscriber.over = true;
        if (over || name == subscriber.name)
            subscriber.sink();
    }
    if (!over)
        return;
    // A watch follows the folder, not its path, so one on a moved folder must be removed by hand.
    // The IN_IGNORED that this causes finds no entry later and is skipped.
    if (!(event.mask & IN_IGNORED))
        ::inotify_rm_watch(instance.get(), event.wd);
    watches.erase(found);
}

void Inotify::Shared::remove(int watch, std::uint64_t id)
{
    const auto found = watches.find(watch);
    if (found == watches.end())
        return;
    std::erase_if(found->second, [id](const Subscriber& subscriber) { return subscriber.id == id; });
    // Other files of the folder still need the watch.
    if (!found->second.empty())
        return;
    // The kernel may have ended the watch already, with an IN_IGNORED still unread: then this fails, harmlessly.
    ::inotify_rm_watch(instance.get(), watch);
    watches.erase(found);
}

Inotify::Inotify() : shared_(std::make_shared<Shared>()) {}

Inotify::~Inotify() = default;

Inotify& Inotify::process()
{
    static Inotify registry;
    return registry;
}

bool Inotify::shortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == ENOMEM;
}

Inotify::Subscription Inotify::subscribe(const std::filesystem::path& file, Sink sink)
{
    std::unique_lock lock(shared_->mutex);
    if (!shared_->instance)
        shared_->instance = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The files of one folder share its watch.
    const int watch = shared_->instance
        ? ::inotify_add_watch(shared_->instance.get(), file.parent_path().c_str(), watchedEvents | IN_ONLYDIR)
        : -1;
    if (watch < 0) {
        const int error = errno;
        std::function<void()> report;
        if (shortage(error)) {
            // The first error is kept: ENOSPC after EMFILE is still reported as EMFILE.
            shared_->shortage = shared_->shortage.value_or(error);
            report = shared_->dueReport();
        }
        // Unlocked first, so that the report may call the registry without a deadlock.
        lock.unlock();
        if (report)
            report();
        return Subscription(error);
    }
    auto over = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t id = shared_->nextId++;
    shared_->watches[watch].push_back({id, file.filename(), std::move(sink), over});
    return Subscription(shared_, watch, id, std::move(over));
}

void Inotify::readNotices()
{
    shared_->readAll();
}

std::shared_ptr<void> Inotify::readOn(Loop& loop)
{
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->instance)
        return nullptr;
    std::erase_if(shared_->readers, [](const auto& entry) { return entry.second.expired(); });
    auto& entry = shared_->readers[&loop];
    if (auto reader = entry.lock())
        return reader;
    // The task holds the state weakly, so a loop's watch does not keep the registry's state alive.
    auto reader = std::make_shared<ScopedTask>(loop.watch(shared_->instance.get(), [weak = std::weak_ptr(shared_)] {
        if (auto shared = weak.lock())
            shared->readAll();
    }));
    entry = reader;
    return reader;
}

void Inotify::onShortage(std::function<void(int error)> report)
{
    std::unique_lock lock(shared_->mutex);
    shared_->report = std::move(report);
    auto due = shared_->dueReport();
    lock.unlock();
    if (due)
        due();
}

Inotify::Subscription::Subscription(std::shared_ptr<Shared> shared, int watch, std::uint64_t id,
                                    std::shared_ptr<std::atomic<bool>> over)
    : shared_(std::move(shared)), watch_(watch), id_(id), over_(std::move(over))
{
}

Inotify::Subscription& Inotify::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far, whose entry would otherwise stay with nobody to
        // remove it. Moving shared_ out then leaves the other's end() nothing to do.
        end();
        shared_ = std::move(other.shared_);
        watch_ = other.watch_;
        id_ = other.id_;
        over_ = std::move(other.over_);
        error_ = other.error_;
    }
    return *this;
}

void Inotify::Subscription::end()
{
    if (!shared_)
        return;
    {
        // Waits for a sink running on another thread, so that none runs after end() returns.
        const std::lock_guard lock(shared_->mutex);
        shared_->remove(watch_, id_);
    }
    // Only after unlocking: this may be the last owner, and the mutex would go with it.
    shared_.reset();
    over_.reset();
}

} // namespace quorvello
