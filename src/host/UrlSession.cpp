#include "host/UrlSession.h"

namespace quorvello {

void UrlTransfer::finish(UrlOutcome outcome)
{
    const std::lock_guard lock(mutex_);
    if (loop_)
        loop_->post([self = shared_from_this(), outcome = std::move(outcome)]() mutable {
            self->complete(std::move(outcome));
        });
}

void UrlTransfer::complete(UrlOutcome outcome)
{
    Completion completion;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || completed_)
            return;
        completed_ = true;
        completion = std::move(completion_);
    }
    if (completion)
        completion(std::move(outcome));
}

void UrlTransfer::cancel()
{
    std::function<void()> stop;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || completed_)
            return;
        cancelled_ = true;
        loop_ = nullptr;
        completion_ = nullptr;
        stop = std::move(stop_);
    }
    if (stop)
        stop();
}

bool UrlTransfer::cancelled() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

bool UrlTransfer::running() const
{
    const std::lock_guard lock(mutex_);
    return !cancelled_ && !completed_;
}

UrlTask& UrlTask::operator=(UrlTask&& other) noexcept
{
    if (this != &other) {
        cancel();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

void UrlTask::cancel()
{
    if (transfer_)
        transfer_->cancel();
    transfer_.reset();
}

UrlTask NoUrlSession::send(UrlRequest, Loop& loop, UrlTransfer::Completion completion)
{
    auto transfer = std::make_shared<UrlTransfer>(loop, std::move(completion));
    transfer->finish({std::nullopt, "", "this process talks no HTTP"});
    return UrlTask(transfer);
}

} // namespace quorvello
