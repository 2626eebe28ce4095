#pragma once

#include "core/Json.h"

#include <functional>
#include <string>
#include <utility>

namespace quorvello {

// The phone remote. Its relay comes with its own work; until then it keeps the command runner that the app gives
// it and listens to nothing.
class RemoteControl {
public:
    // Runs a phone's command as the command center does and replies once.
    using Reply = std::function<void(const Json& reply)>;
    using Runner = std::function<void(const std::string& cmd, const Json& args, Reply reply)>;

    explicit RemoteControl(Runner run) : run_(std::move(run)) {}

private:
    Runner run_;
};

} // namespace quorvello
