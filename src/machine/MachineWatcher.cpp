#include "machine/MachineWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace quorvello {

namespace {

constexpr std::string_view stateName = "state.json";

} // namespace

std::unique_ptr<MachineWatcher> MachineWatcher::start(Machine machine, Loop& loop, OnChange onChange)
{
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify)
        return nullptr;
    // The state is replaced by rename; a direct write shows as a closed file.
    if (::inotify_add_watch(inotify.get(), machine.folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return nullptr;
    std::unique_ptr<MachineWatcher> watcher(new MachineWatcher(std::move(machine), std::move(inotify),
                                                               std::move(onChange)));
    watcher->watch_ = loop.watch(watcher->inotify_.get(), [w = watcher.get()] { w->onReadable(); });
    return watcher;
}

MachineWatcher::MachineWatcher(Machine machine, UniqueFd inotify, OnChange onChange)
    : machine_(std::move(machine)), inotify_(std::move(inotify)), onChange_(std::move(onChange)),
      current_(machine_.read().value_or(MachineState()))
{
}

void MachineWatcher::onReadable()
{
    alignas(inotify_event) char buffer[4096];
    bool stateReplaced = false;
    for (;;) {
        ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && std::string_view(event->name) == stateName)
                stateReplaced = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!stateReplaced)
        return;
    auto now = machine_.read();
    if (!now || now->json() == current_.json())
        return;
    MachineState before = std::exchange(current_, std::move(*now));
    onChange_(before, current_);
}

} // namespace quorvello
