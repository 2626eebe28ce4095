/*
 * Turns inotify events on the machine's folder into one answer: may the state file have changed?
 * The folder is watched because a rename puts a new file in place of the old, which a watch on the
 * file itself would not follow. The descriptor is non-blocking, so changed() drains the queue and
 * returns.
 */
#include "machine/StateFileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string_view>

namespace quorvello {

namespace {

constexpr std::string_view stateName = "state.json";

// The state is replaced by rename; a direct write, a removal or a change of mode shows too.
constexpr std::uint32_t stateEvents = IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

StateFileWatch::StateFileWatch(const Machine& machine) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    watching_ = inotify_ && ::inotify_add_watch(inotify_.get(), machine.folder().c_str(), stateEvents) >= 0;
}

bool StateFileWatch::changed()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
        // An empty queue ends here with EAGAIN, and an object that watches nothing with a bad
        // descriptor.
        if (length <= 0)
            return changed;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // These events concern the folder or its watch and carry no file name, so they are
            // judged by mask alone.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                watching_ = false;
            if ((event->len > 0 && std::string_view(event->name) == stateName)
                || (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)))
                changed = true;
            // Records vary in length: the name that follows the header takes event->len bytes,
            // padding included.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace quorvello
