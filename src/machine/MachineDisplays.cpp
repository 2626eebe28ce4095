// The displays and the lid-angle sensor of the emulated machine.
#include "machine/MachineState.h"

#include "machine/Knobs.h"

#include <algorithm>

namespace quorvello {

namespace {

constexpr int kCGErrorFailure = 1000;
constexpr int kCGErrorIllegalArgument = 1001;
constexpr int kCGErrorNotImplemented = 1006;

// A knob's failure as an error code: its number, or `fallback` for "fail" and "refuse".
std::optional<int> knobError(const Json* knob, int fallback)
{
    if (!knob)
        return std::nullopt;
    return knob->is_number_integer() ? knob->get<int>() : fallback;
}

} // namespace

std::vector<Display> MachineState::displays() const
{
    std::vector<Display> result;
    auto it = doc_.find("displays");
    if (it == doc_.end() || !it->is_array())
        return result;
    for (const Json& entry : *it) {
        if (!entry.is_object())
            continue;
        result.push_back({jsonMember<std::uint32_t>(entry, "id").value_or(0),
                          jsonMember<bool>(entry, "builtIn").value_or(false),
                          jsonMember<bool>(entry, "online").value_or(true),
                          jsonMember<bool>(entry, "enabled").value_or(true),
                          jsonMember<double>(entry, "brightness").value_or(1.0)});
    }
    return result;
}

void MachineState::setDisplays(const std::vector<Display>& displays)
{
    Json list = Json::array();
    for (const Display& display : displays)
        list.push_back({{"id", display.id},
                        {"builtIn", display.builtIn},
                        {"online", display.online},
                        {"enabled", display.enabled},
                        {"brightness", display.brightness}});
    doc_["displays"] = std::move(list);
}

std::optional<Display> MachineState::builtInDisplay() const
{
    for (const Display& display : displays())
        if (display.builtIn && display.online)
            return display;
    return std::nullopt;
}

bool MachineState::externalConnected() const
{
    auto all = displays();
    return std::any_of(all.begin(), all.end(), [](const Display& d) { return d.online && !d.builtIn; });
}

int MachineState::configureDisplay(std::uint32_t id, bool enabled)
{
    if (Knobs::missing(*this, "display.configure"))
        return kCGErrorNotImplemented;
    if (auto error = knobError(knob("display.configure"), kCGErrorFailure))
        return *error;
    auto all = displays();
    auto it = std::find_if(all.begin(), all.end(), [id](const Display& d) { return d.id == id && d.online; });
    if (it == all.end())
        return kCGErrorIllegalArgument;
    it->enabled = enabled;
    setDisplays(all);
    return 0;
}

std::optional<double> MachineState::brightness(std::uint32_t id) const
{
    if (knob("brightness.get"))
        return std::nullopt;
    for (const Display& display : displays())
        if (display.id == id && display.online)
            return display.brightness;
    return std::nullopt;
}

int MachineState::setBrightness(std::uint32_t id, double value)
{
    if (auto error = knobError(knob("brightness.set"), 1))
        return *error;
    auto all = displays();
    auto it = std::find_if(all.begin(), all.end(), [id](const Display& d) { return d.id == id && d.online; });
    if (it == all.end())
        return 1;
    it->brightness = std::clamp(value, 0.0, 1.0);
    setDisplays(all);
    return 0;
}

bool MachineState::displaysAsleep() const
{
    return jsonMember<bool>(doc_, "displaySleep").value_or(false);
}

void MachineState::setDisplaysAsleep(bool asleep)
{
    doc_["displaySleep"] = asleep;
}

const Json* MachineState::lidSensorReport() const
{
    auto it = doc_.find("lidSensor");
    return it == doc_.end() || it->is_null() ? nullptr : &*it;
}

void MachineState::setLidAngle(int degrees)
{
    const int angle = std::clamp(degrees, 0, 0xFFFF);
    setLidSensorReport(Json::array({1, angle & 0xFF, angle >> 8}));
}

void MachineState::setLidSensorReport(Json bytes)
{
    doc_["lidSensor"] = std::move(bytes);
}

} // namespace quorvello
