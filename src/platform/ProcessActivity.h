#pragma once

#include <memory>
#include <string_view>

namespace quorvello {

// Work that this process tells the system about while it runs, so that the machine does not idle into sleep
// meanwhile: a power assertion of the app, "PreventUserIdleSystemSleep", named for the work. The activity ends
// when the object goes.
class ProcessActivity {
public:
    // Begins the activity; nothing when the system does not take it.
    static std::unique_ptr<ProcessActivity> begin(std::string_view reason);

    virtual ~ProcessActivity() = default;
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

protected:
    ProcessActivity() = default;
};

} // namespace quorvello
