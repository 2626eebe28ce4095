#pragma once

#include "remote/RemoteControl.h"

#include <memory>

namespace quorvello {

class Engine;
class StatusController;

// The process-wide references to the active app's objects, set only by the active start-up in this order: `ui`
// once the status controller exists, `engine` after the notifier, `remote` after the phone remote. Unset in a
// passive instance: readers take an unset reference to mean that no active app runs here.
namespace QuorvelloShared {

inline std::weak_ptr<StatusController> ui;
inline std::weak_ptr<Engine> engine;
inline std::shared_ptr<RemoteControl> remote;

} // namespace QuorvelloShared

} // namespace quorvello
