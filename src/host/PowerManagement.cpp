/*
 * Caches whether the clamshell property exists, whatever its value; a failed first read stays
 * false.
 */
#include "host/PowerManagement.h"

namespace quorvello {

bool PowerManagement::hasClamshell()
{
    std::call_once(clamshellRead_, [this] { hasClamshell_ = rootDomain("AppleClamshellState").has_value(); });
    return hasClamshell_;
}

} // namespace quorvello
