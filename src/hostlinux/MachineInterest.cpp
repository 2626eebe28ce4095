/*
 * Ties a started machine watcher to a registration that owns it, so that dropping the registration
 * also destroys the watcher.
 */
#include "hostlinux/MachineInterest.h"

namespace quorvello {

namespace {

class Interest final : public Registration {
public:
    explicit Interest(std::unique_ptr<MachineWatcher> watcher) : watcher_(std::move(watcher)) {}

private:
    std::unique_ptr<MachineWatcher> watcher_;
};

} // namespace

std::unique_ptr<Registration> machineInterest(Machine machine, Loop& loop, MachineWatcher::OnChange onChange)
{
    auto watcher = MachineWatcher::start(std::move(machine), loop, std::move(onChange));
    // Null tells the caller that no watching started.
    if (!watcher)
        return nullptr;
    return std::make_unique<Interest>(std::move(watcher));
}

} // namespace quorvello
