/*
 * Carries a transfer's outcome from whatever thread the session works on to the caller's loop. The
 * reporting methods only post closures there, and each closure checks under the mutex whether the
 * transfer is already over before it runs a handler. A plain transfer and a streamed one share one
 * ending, since a stream's end handler is wrapped as a completion. UrlTask owns the caller's side
 * and calls the transfer off when dropped.
 */
#include "host/UrlSession.h"

namespace quorvello {

namespace {

constexpr std::string_view noHttp = "this process talks no HTTP";

} // namespace

UrlTransfer::UrlTransfer(Loop& loop, UrlStreamHandler handler)
    : loop_(&loop), stream_(std::make_shared<UrlStreamHandler>(std::move(handler)))
{
    // The completion holds its own share of the handler, so the end can still be told after
    // complete() has reset stream_.
    completion_ = [stream = stream_](UrlOutcome outcome) {
        if (stream->end)
            stream->end(outcome.error);
    };
}

void UrlTransfer::headArrived(int status, std::string contentType)
{
    tell([status, contentType = std::move(contentType)](UrlStreamHandler& handler) {
        if (handler.head)
            handler.head(status, contentType);
    });
}

void UrlTransfer::bytesArrived(std::string bytes)
{
    tell([bytes = std::move(bytes)](UrlStreamHandler& handler) {
        if (handler.data)
            handler.data(bytes);
    });
}

void UrlTransfer::tell(std::function<void(UrlStreamHandler&)> call)
{
    // Held while posting, so cancel() cannot return, and the caller cannot then destroy the loop,
    // halfway through the post.
    const std::lock_guard lock(mutex_);
    if (loop_ && stream_)
        loop_->post([self = shared_from_this(), call = std::move(call)] {
            // A share taken under the lock keeps the handler alive during the call, even if the
            // handler itself cancels the transfer and so resets stream_.
            std::shared_ptr<UrlStreamHandler> handler;
            {
                const std::lock_guard lock(self->mutex_);
                if (self->cancelled_ || self->completed_)
                    return;
                handler = self->stream_;
            }
            call(*handler);
        });
}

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
    // Moved out under the lock but run after it is released, because the mutex is not recursive
    // and the completion may call cancel() or running() on this transfer.
    Completion completion;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || completed_)
            return;
        completed_ = true;
        completion = std::move(completion_);
        stream_.reset();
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
        // From here on finish() and tell() post nothing, so the loop may go away while the session
        // still holds the transfer.
        loop_ = nullptr;
        completion_ = nullptr;
        stream_.reset();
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
        // The transfer held so far is called off first; merely dropping the pointer would let its
        // completion still run.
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
    // The outcome goes through the loop like a real one: no status, an empty body and the reason
    // as the error.
    transfer->finish({std::nullopt, "", std::string(noHttp)});
    return UrlTask(transfer);
}

UrlTask NoUrlSession::stream(UrlRequest, Loop& loop, UrlStreamHandler handler)
{
    auto transfer = std::make_shared<UrlTransfer>(loop, std::move(handler));
    transfer->finish({std::nullopt, "", std::string(noHttp)});
    return UrlTask(transfer);
}

} // namespace quorvello
