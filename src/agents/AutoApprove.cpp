#include "agents/AutoApprove.h"

namespace quorvello::AutoApprove {

// Reading the record's end and problem comes with the switch's lifetime.
std::optional<std::string> endsLine()
{
    return std::nullopt;
}

std::optional<std::string> problem()
{
    return std::nullopt;
}

// Until the switch's lifetime comes there is nothing to end.
bool endUnwatched()
{
    return false;
}

} // namespace quorvello::AutoApprove
