#pragma once

#include <string>

// Recovery from outside the app: puts back everything the state folder records as changed when the app is no
// longer there to do it. The watchdog script starts it through the verb `watchdog` once the heartbeat has gone
// stale; `rescue` forces it. What is still changed is listed by Watchdog::systemChanges (platform/Watchdog.h).
namespace quorvello::Watchdog {

// Unless `force` is set and while the app is alive (Heartbeat::appIsAlive), gives "alive" and changes nothing.
// Otherwise puts back, in this order, the journal's paused and slowed processes, the built-in screen and its
// brightness, the battery's power mode, the sleep switch (asking a machine with its lid closed to sleep), Time
// Machine and an "Approve everything" that would end by itself (with the work or at a time), which nobody else
// is left to end. Each record goes only when its change is undone. Gives
// "restored" when nothing is left, deleting "alive" unless the app has come back meanwhile, else
// "partly restored", keeping "alive" so that the next run tries again.
std::string run(bool force);

} // namespace quorvello::Watchdog
