/*
 * Copies config.json aside under a name with the time when its content is not a JSON object, and
 * leaves the original in place.
 */
#include "platform/Config.h"

#include "core/Files.h"
#include "core/Numbers.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace quorvello {

std::optional<std::string> Config::setAsideIfBroken()
{
    const auto config = StateFiles::file("config.json");
    const auto text = Files::read(config);
    if (!text)
        return std::nullopt;
    // Valid JSON of another kind, such as an array, is copied aside too.
    if (auto parsed = JsonText::parse(*text); parsed && parsed->is_object())
        return std::nullopt;
    // Fractions are cut: 1700000000.9 gives config.broken-1700000000.json, so a second copy within
    // that second fails.
    const auto seconds = static_cast<long long>(std::trunc(unixSeconds(Host::current().clock->now())));
    std::string name = "config.broken-" + Numbers::integer(seconds) + ".json";
    // Never over an earlier copy: copying fails when the name is taken.
    std::error_code error;
    if (!std::filesystem::copy_file(config, StateFiles::file(name), std::filesystem::copy_options::none, error))
        return std::nullopt;
    return name;
}

} // namespace quorvello
