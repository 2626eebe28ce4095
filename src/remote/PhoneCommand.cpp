/*
 * Holds the commands a phone may send, which the listener checks before running one, and cleans
 * the device name that arrives with them.
 */
#include "remote/RemoteCrypto.h"

#include "core/Utf8.h"

namespace quorvello::RemoteCrypto {

namespace {

constexpr std::size_t longestDeviceName = 40;

} // namespace

const std::set<std::string, std::less<>>& allowed()
{
    static const std::set<std::string, std::less<>> commands = {
        "panel", "mode", "preset", "watch", "track", "sleep_now",
        "set", "power", "power_test", "schema", "wake", "wake_at",
    };
    return commands;
}

std::optional<std::string> deviceName(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // Characters are dropped before the cut, so they do not count towards the 40. Blanks go last:
    // if the 40th kept character is a space, 39 remain.
    std::string kept;
    for (const std::string_view character : Utf8::characters(value.get_ref<const std::string&>()))
        if (!Utf8::startsWithLineBreak(character) && !Utf8::hasControlOrFormat(character))
            kept += character;
    const std::string_view name = Utf8::withoutBlanksAtEnds(Utf8::firstCharacters(kept, longestDeviceName));
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

} // namespace quorvello::RemoteCrypto
