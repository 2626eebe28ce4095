/*
 * Appends three fixed folder names to whatever Files::home() gives at the call.
 */
#include "host/StateFolder.h"

#include "core/Files.h"

namespace quorvello::StateFolder {

std::filesystem::path path()
{
    return Files::home() / "Library" / "Application Support" / "Quorvello";
}

} // namespace quorvello::StateFolder
