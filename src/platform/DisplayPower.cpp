#include "platform/DisplayPower.h"

namespace quorvello::DisplayPower {

StateFiles::Path marker()
{
    return StateFiles::file("display-off");
}

bool restoreBuiltIn()
{
    return !StateFiles::exists(marker());
}

} // namespace quorvello::DisplayPower
