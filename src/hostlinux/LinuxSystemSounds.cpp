/*
 * Plays a sound by recording it in the machine's state, stamped with the host clock's time.
 */
#include "hostlinux/LinuxServices.h"

#include "host/Host.h"
#include "machine/Sounds.h"

#include <filesystem>

namespace quorvello {

bool LinuxSystemSounds::play(std::string_view name)
{
    const Machine machine = Machine::current();
    const auto file = Sounds::file(machine, name);
    std::error_code error;
    // With the error argument, a failed lookup counts as no file instead of throwing.
    if (!file || !machine.exists() || !std::filesystem::is_regular_file(*file, error))
        return false;
    const Time at = Host::current().clock->now();
    machine.update([&](MachineState& state) { Sounds::recordPlayed(state, name, at); });
    return true;
}

} // namespace quorvello
