#include "core/FileWatch.h"

#include <utility>

namespace quorvello {

FileWatch::FileWatch(Loop& loop, std::filesystem::path file, Duration pollInterval, std::function<void()> onChange,
                     Inotify& notices)
    : loop_(loop), file_(std::move(file)), pollInterval_(pollInterval), onChange_(std::move(onChange)),
      notices_(notices), inbox_(std::make_shared<Inbox>())
{
    inbox_->owner = this;
    subscribe();
}

FileWatch::~FileWatch()
{
    // Ended first, so that the sink no longer runs; a look already posted finds no owner.
    subscription_.end();
    inbox_->owner = nullptr;
}

void FileWatch::subscribe()
{
    subscription_ = notices_.subscribe(file_, [inbox = inbox_, &loop = loop_] {
        if (inbox->pending.exchange(true))
            return;
        loop.post([inbox] {
            inbox->pending = false;
            if (inbox->owner)
                inbox->owner->noticed();
        });
    });
    if (!subscription_.active()) {
        reader_.reset();
        if (!poll_.active())
            poll_ = loop_.pollEvery(pollInterval_, [this] { poll(); });
        return;
    }
    reader_ = notices_.readOn(loop_);
    poll_.reset();
}

void FileWatch::noticed()
{
    // The folder gone: polled until it is back.
    if (!subscription_.active())
        subscribe();
    onChange_();
}

void FileWatch::poll()
{
    // Notices from now on, and a look for what changed before they began.
    subscribe();
    onChange_();
}

} // namespace quorvello
