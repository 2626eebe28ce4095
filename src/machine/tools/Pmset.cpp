// The power-management tool: `-g custom`, settings per power source, disablesleep, sleepnow, relative wakes and
// displaysleepnow.
#include "core/Numbers.h"
#include "machine/tools/StandIns.h"

#include <iostream>
#include <map>
#include <set>

namespace quorvello::StandIns {

namespace {

// The settings pmset takes per power source, with the largest value each accepts.
const std::map<std::string, long long, std::less<>>& settingLimits()
{
    // Only upper limits are kept here; changeSettings applies the lower limit of 0 to each
    // setting. disablesleep is not in the table because it belongs to the whole system and not to
    // a power source, and changeSettings handles it on its own.
    static const std::map<std::string, long long, std::less<>> limits = {
        {"displaysleep", 1'000'000}, {"disksleep", 1'000'000}, {"sleep", 1'000'000}, {"womp", 1},
        {"powernap", 1},             {"lidwake", 1},           {"standby", 1},      {"tcpkeepalive", 1},
        {"hibernatemode", 25},       {"lowpowermode", 1},      {"powermode", 2},
    };
    return limits;
}

// Strings are taken out first so that they appear without JSON quotes, and booleans become 1 or 0.
std::string valueText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return JsonText::compact(value);
}

// A null section adds nothing, not even its header.
void appendSection(std::string& out, const char* header, const Json* section)
{
    if (!section)
        return;
    out += header;
    out += "\n";
    for (const auto& [key, value] : section->items()) {
        std::string line = " " + key;
        // Pads the name to 22 columns but keeps at least one space before the value. " sleep" has
        // 6 characters and grows to 22; a line of 30 characters grows to 31.
        line.resize(std::max<std::size_t>(line.size() + 1, 22), ' ');
        out += line + valueText(value) + "\n";
    }
}

// Whatever is not -b or -c means both sources; pmset lets only -a, -b and -c get this far.
std::vector<PowerSource> sourcesOf(std::string_view flag)
{
    if (flag == "-b")
        return {PowerSource::battery};
    if (flag == "-c")
        return {PowerSource::ac};
    return {PowerSource::battery, PowerSource::ac};
}

// `pmset -a|-b|-c key value [key value ...]`.
int changeSettings(const Invocation& invocation, const MachineState& current)
{
    const auto& args = invocation.args;
    const std::string& flag = args[0];
    // The flag and complete pairs make an odd count: "-a sleep 10" has 3 arguments, while "-a
    // sleep 10 womp" has 4 and is refused. This also keeps args[i + 1] in range in the loop below.
    if (args.size() < 3 || args.size() % 2 == 0)
        return fail(invocation, "usage: pmset " + flag + " <setting> <value> [<setting> <value> ...]");
    // The pairs are collected and checked here before anything is stored, so a bad value in the
    // last pair leaves the earlier ones unapplied too.
    std::vector<std::pair<std::string, long long>> settings;
    // A set, so that powermode and lowpowermode in one command ask their common knob once.
    std::set<std::string> knobs;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string& key = args[i];
        auto value = Numbers::parseInteger(args[i + 1]);
        if (key == "disablesleep") {
            if (flag != "-a")
                return fail(invocation, "disablesleep is a system-wide setting: use -a");
            if (!value || *value < 0 || *value > 1)
                return fail(invocation, "disablesleep takes 0 or 1");
            knobs.insert("pmset.disablesleep");
        } else {
            auto limit = settingLimits().find(key);
            if (limit == settingLimits().end())
                return fail(invocation, "unknown setting " + key);
            // Zero is accepted for each setting. With the limits above "womp 1" passes and "womp
            // 2" is refused, as is text that is not an integer.
            if (!value || *value < 0 || *value > limit->second)
                return fail(invocation, "bad value " + args[i + 1] + " for " + key);
            if (key == "powermode" || key == "lowpowermode")
                knobs.insert("pmset.powermode");
        }
        settings.emplace_back(key, *value);
    }
    // The knobs are asked in alphabetical order, pmset.disablesleep before pmset.powermode, and
    // the first that is set ends the command before any change. Other settings add no knob.
    for (const auto& knob : knobs)
        if (auto status = knobFailure(invocation, current, knob, "pmset " + flag))
            return *status;
    // One change carries all the pairs, in the order given. With -a each ordinary setting is
    // written twice, once for the battery and once for AC power, while disablesleep sets a single
    // flag of the state.
    return change(invocation, [&](MachineState& state) {
        for (const auto& [key, value] : settings) {
            if (key == "disablesleep") {
                state.setSleepDisabled(value == 1);
                continue;
            }
            for (PowerSource source : sourcesOf(flag))
                state.setPowerSetting(source, key, value);
        }
    });
}

} // namespace

// The system-wide section appears only while sleep is disabled; the battery section precedes the
// AC one.
std::string pmsetCustom(const MachineState& state)
{
    std::string out;
    if (state.sleepDisabled())
        out += "System-wide power settings:\n SleepDisabled\t\t1\n";
    appendSection(out, "Battery Power:", state.powerSettings(PowerSource::battery));
    appendSection(out, "AC Power:", state.powerSettings(PowerSource::ac));
    return out;
}

int pmset(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    const auto& args = invocation.args;
    // The whole argument list is compared, so an extra argument does not match and falls through
    // to the usage message. The same holds for sleepnow and displaysleepnow.
    if (args == std::vector<std::string>{"-g", "custom"}) {
        if (auto status = knobFailure(invocation, *current, "pmset.custom", "pmset -g custom"))
            return *status;
        std::cout << pmsetCustom(*current);
        return 0;
    }
    if (!args.empty() && (args[0] == "-a" || args[0] == "-b" || args[0] == "-c"))
        return changeSettings(invocation, *current);
    if (args == std::vector<std::string>{"sleepnow"}) {
        if (auto status = knobFailure(invocation, *current, "pmset.sleepnow", "pmset sleepnow"))
            return *status;
        // With sleep disabled the request is taken and the machine stays awake, as a Mac does.
        std::cout << "Sleeping now...\n" << std::flush;
        // The clock is read inside the edit, so the sleep starts from the moment of the change and
        // not from the start of the tool.
        return change(invocation, [](MachineState& state) { state.sleepNow(std::chrono::system_clock::now()); });
    }
    if (args.size() == 3 && args[0] == "relative" && args[1] == "wake") {
        auto seconds = Numbers::parseInteger(args[2]);
        // The upper limit is seven days, 604800 seconds, which also keeps the value small enough
        // for the cast to int below.
        if (!seconds || *seconds < 1 || *seconds > 7 * 24 * 3600)
            return fail(invocation, "relative wake takes a number of seconds");
        if (auto status = knobFailure(invocation, *current, "pmset.relativewake", "pmset relative wake"))
            return *status;
        // The wake is counted from the time at which the edit runs.
        return change(invocation, [&](MachineState& state) {
            state.scheduleRelativeWake(std::chrono::system_clock::now(), static_cast<int>(*seconds));
        });
    }
    if (args == std::vector<std::string>{"displaysleepnow"}) {
        if (auto status = knobFailure(invocation, *current, "pmset.displaysleepnow", "pmset displaysleepnow"))
            return *status;
        return change(invocation, [](MachineState& state) { state.setDisplaysAsleep(true); });
    }
    return fail(invocation, "usage: pmset -g custom | -a|-b|-c <setting> <value> ... | sleepnow | "
                            "relative wake <seconds> | displaysleepnow");
}

} // namespace quorvello::StandIns
