#include "platform/Config.h"

#include "core/Files.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

namespace quorvello {

std::filesystem::path Config::file()
{
    return StateFiles::file("config.json");
}

namespace {

// config.json's text when it can be read and holds no JSON object.
std::optional<std::string> brokenText()
{
    auto text = StateFiles::read(Config::file());
    if (!text)
        return std::nullopt;
    if (const auto value = JsonText::parse(*text); value && value->is_object())
        return std::nullopt;
    return text;
}

} // namespace

bool Config::broken()
{
    return brokenText().has_value();
}

std::optional<std::string> Config::setAsideIfBroken()
{
    const auto text = brokenText();
    if (!text)
        return std::nullopt;
    return StateFiles::setAside(file(), *text, Host::current().clock->now());
}

} // namespace quorvello
