// Low Power Mode on the battery while the lid is closed, its previous setting recorded in powermode-restore first.
#include "engine/Engine.h"

#include "core/Numbers.h"
#include "platform/PowerMode.h"
#include "platform/PowerModeRestore.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

namespace quorvello {

bool Engine::lowPowerSet() const
{
    return StateFiles::exists(PowerModeRestore::marker());
}

// The first record is the person's own setting and is never overwritten; a Mac in Low Power Mode already is left
// with nothing recorded, so nothing switches it off later.
void Engine::setLowPower()
{
    if (lowPowerSet())
        return;
    const auto setting = PowerMode::battery();
    if (!setting || setting->value == 1)
        return;
    const std::string record = setting->key + " " + Numbers::integer(setting->value);
    StateFiles::writeAtomically(record, PowerModeRestore::marker());
    // Without its record nothing would ever switch Low Power Mode back, not even the lid opening: no switch then.
    if (StateFiles::read(PowerModeRestore::marker()) != record)
        return;
    if (!Shell::pmsetRoot({"-b", setting->key, "1"}))
        StateFiles::remove(PowerModeRestore::marker());
}

void Engine::restorePowerMode()
{
    PowerModeRestore::restore();
}

} // namespace quorvello
