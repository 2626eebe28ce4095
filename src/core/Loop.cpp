/*
 * Calls tasks off through a flag that copied handles share; a handle without a flag counts as
 * cancelled.
 */
#include "core/Loop.h"

namespace quorvello {

void TaskHandle::cancel()
{
    if (cancelled_)
        *cancelled_ = true;
}

bool TaskHandle::cancelled() const
{
    return !cancelled_ || *cancelled_;
}

ScopedTask& ScopedTask::operator=(ScopedTask&& other) noexcept
{
    if (this != &other) {
        handle_.cancel();
        handle_ = std::move(other.handle_);
    }
    return *this;
}

} // namespace quorvello
