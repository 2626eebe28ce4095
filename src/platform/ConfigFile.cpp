#include "platform/Config.h"

#include "core/Files.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

namespace quorvello {

std::filesystem::path Config::file()
{
    return StateFiles::file("config.json");
}

std::optional<std::string> Config::brokenText()
{
    auto text = StateFiles::read(file());
    if (!text)
        return std::nullopt;
    if (const auto value = JsonText::parse(*text); value && value->is_object())
        return std::nullopt;
    return text;
}

std::optional<std::string> Config::setAside(std::string_view text)
{
    return StateFiles::setAside(file(), text, Host::current().clock->now());
}

std::optional<std::string> Config::setAsideIfBroken()
{
    const auto text = brokenText();
    return text ? setAside(*text) : std::nullopt;
}

} // namespace quorvello
