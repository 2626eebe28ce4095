/*
 * Supplies the state folder's path for config.json and the current clock time that names a
 * set-aside copy.
 */
#include "platform/Config.h"

#include "core/Files.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

namespace quorvello {

std::filesystem::path Config::file()
{
    return StateFiles::file("config.json");
}

std::optional<std::string> Config::setAside(std::string_view text)
{
    return StateFiles::setAside(file(), text, Host::current().clock->now());
}

} // namespace quorvello
