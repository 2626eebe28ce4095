/*
 * Brings back the battery's power mode from the record in the state folder. restore() reads the
 * text, lets parse() check it, compares the present mode and only then runs pmset; the record goes
 * last, so a failed command can be tried again.
 */
#include "platform/PowerModeRestore.h"

#include "core/Text.h"
#include "platform/Shell.h"

#include <array>
#include <string>

namespace quorvello::PowerModeRestore {

namespace {

struct Allowed {
    std::string_view key;
    int highest;
};
constexpr std::array<Allowed, 2> allowed = {Allowed{"powermode", 2}, Allowed{"lowpowermode", 1}};

} // namespace

StateFiles::Path marker()
{
    return StateFiles::file("powermode-restore");
}

std::optional<PowerModeSetting> parse(std::string_view text)
{
    const auto words = Text::pieces(text, " \t\r\n");
    if (words.size() != 2 || words[1].size() != 1)
        return std::nullopt;
    // With exactly one character, '2' - '0' gives 2. A character before '0' gives a negative
    // number, hence the lower bound below.
    const int value = words[1][0] - '0';
    for (const Allowed& setting : allowed)
        if (words[0] == setting.key && value >= 0 && value <= setting.highest)
            return PowerModeSetting{std::string(setting.key), value};
    return std::nullopt;
}

bool restore()
{
    const auto text = StateFiles::read(marker());
    if (!text)
        return true;
    if (const auto setting = parse(*text)) {
        const auto current = PowerMode::battery();
        if ((!current || current->value == 1)
            && !Shell::pmsetRoot({"-b", setting->key, std::to_string(setting->value)}))
            return false;
    }
    // Also reached when the text did not parse or the mode is no longer 1.
    StateFiles::remove(marker());
    return true;
}

} // namespace quorvello::PowerModeRestore
