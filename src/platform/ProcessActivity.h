#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvello {

// Work that this process tells the system about while it runs, so that the machine does not idle into sleep
// meanwhile: a power assertion of this process, "PreventUserIdleSystemSleep", named for the work. The activity ends
// when the object goes.
class ProcessActivity {
public:
    // Begins the activity; nothing when the system does not take it.
    static std::unique_ptr<ProcessActivity> begin(std::string_view reason);

    ~ProcessActivity();
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

private:
    explicit ProcessActivity(std::uint32_t assertion) : assertion_(assertion) {}

    std::uint32_t assertion_;
};

} // namespace quorvello
