#include "agents/AutoApprove.h"

#include "platform/StateFiles.h"

#include <filesystem>
#include <system_error>

namespace quorvello::AutoApprove {

bool isOn()
{
    std::error_code error;
    return std::filesystem::exists(StateFiles::file("auto-approve.json"), error);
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

} // namespace quorvello::AutoApprove
