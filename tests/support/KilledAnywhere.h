#pragma once

#include <functional>

namespace quorvello::testing {

// Runs `work` over and over in a child process and kills the child (SIGKILL) at a moment that differs from round to
// round, 0.3 to 20 ms after its start, so that rounds stop it anywhere in the work. True when the kill ended it;
// false when it ended before, as it does once `work` throws.
bool killedWhileRepeating(int round, const std::function<void()>& work);

} // namespace quorvello::testing
