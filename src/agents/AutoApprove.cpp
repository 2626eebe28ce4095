#include "agents/AutoApprove.h"

#include "platform/StateFiles.h"

namespace quorvello::AutoApprove {

bool isOn()
{
    return StateFiles::exists(StateFiles::file("auto-approve.json"));
}

// Reading the record's end and problem comes with the record itself.
std::optional<std::string> endsLine()
{
    return std::nullopt;
}

std::optional<std::string> problem()
{
    return std::nullopt;
}

// Until "Approve everything" comes, its record cannot be read back, so it stays where it is: isOn() keeps telling.
void turnOff() {}

// Until "Approve everything" comes there is nothing to end.
bool endUnwatched()
{
    return false;
}

} // namespace quorvello::AutoApprove
