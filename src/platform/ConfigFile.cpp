#include "platform/Config.h"

#include "core/Files.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

#include <sys/stat.h>

#include <chrono>

namespace quorvello {

std::filesystem::path Config::file()
{
    return StateFiles::file("config.json");
}

std::optional<std::string> Config::setAsideIfBroken()
{
    const auto text = StateFiles::read(file());
    if (!text)
        return std::nullopt;
    if (const auto value = JsonText::parse(*text); value && value->is_object())
        return std::nullopt;

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        Host::current().clock->now().time_since_epoch());
    const std::string name = "config.broken-" + std::to_string(seconds.count()) + ".json";
    // The copy keeps the original's permissions.
    struct stat status{};
    const mode_t mode = ::stat(file().c_str(), &status) == 0 ? status.st_mode & 07777 : 0600;
    if (!Files::createNew(*text, StateFiles::file(name), mode))
        return std::nullopt;
    return name;
}

} // namespace quorvello
