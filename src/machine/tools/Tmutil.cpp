// Time Machine's tool: switching automatic backups off and on.
#include "machine/tools/StandIns.h"

namespace quorvello::StandIns {

namespace {

constexpr const char* timeMachineDomain = "com.apple.TimeMachine";

} // namespace

int tmutil(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    const auto& args = invocation.args;
    if (args.size() != 1 || (args[0] != "disable" && args[0] != "enable"))
        return fail(invocation, "usage: tmutil disable | enable");
    // Only the two words let through above can arrive here, so anything but `enable` means
    // `disable`.
    const bool enable = args[0] == "enable";
    // A status from here ends the call before the preference is touched.
    if (auto status = knobFailure(invocation, *current, "tmutil." + args[0], "tmutil " + args[0]))
        return *status;
    // AutoBackup becomes true for `enable` and false for `disable`.
    return change(invocation, [enable](MachineState& state) {
        state.setPreference(timeMachineDomain, "AutoBackup", enable);
    });
}

} // namespace quorvello::StandIns
