// The user-defaults tool: reading one preference.
#include "core/Numbers.h"
#include "machine/tools/StandIns.h"

#include <filesystem>
#include <iostream>

namespace quorvello::StandIns {

namespace {

// A domain given as a preferences file path ("/Library/Preferences/com.apple.TimeMachine") names the domain of
// its file name.
std::string domainOf(const std::string& argument)
{
    // A bare domain such as "com.apple.TimeMachine" has no folder part, so it comes through whole,
    // the same as when it is the last part of a path.
    std::string name = std::filesystem::path(argument).filename().string();
    if (name.ends_with(".plist"))
        name.resize(name.size() - 6);
    return name;
}

// Strings are returned as they are, because the compact JSON at the end would put them in quotes.
// Integers are not floating-point numbers to the JSON type, so they pass the third test and are
// printed by that last line too.
std::string printed(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_float())
        return Numbers::shortest(value.get<double>());
    return JsonText::compact(value);
}

} // namespace

int defaults(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    const auto& args = invocation.args;
    if (args.size() != 3 || args[0] != "read")
        return fail(invocation, "usage: defaults read <domain> <key>");
    // Asked before the lookup, so a set knob makes the read fail even for a preference that
    // exists.
    if (auto status = knobFailure(invocation, *current, "defaults.read", "defaults read"))
        return *status;
    const Json* value = current->preference(domainOf(args[1]), args[2]);
    if (!value) {
        std::cerr << "\nThe domain/default pair of (" << args[1] << ", " << args[2] << ") does not exist\n";
        return 1;
    }
    std::cout << printed(*value) << "\n";
    return 0;
}

} // namespace quorvello::StandIns
