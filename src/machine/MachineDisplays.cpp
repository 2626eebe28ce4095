// The displays and the lid-angle sensor of the emulated machine.
#include "machine/MachineState.h"

#include "machine/Knobs.h"

#include <algorithm>
#include <utility>

namespace quorvello {

namespace {

// CoreGraphics error numbers that configureDisplay() answers with; it returns 0 for success.
constexpr int kCGErrorFailure = 1000;
constexpr int kCGErrorIllegalArgument = 1001;
constexpr int kCGErrorNotImplemented = 1006;

// A knob's failure as an error code: its number, or `fallback` for "fail" and "refuse".
std::optional<int> knobError(const Json* knob, int fallback)
{
    // No knob means no injected failure, and the caller goes on. A number of 0 is still an error
    // here: the callers return it at once, so they report 0 without changing the display.
    if (!knob)
        return std::nullopt;
    return knob->is_number_integer() ? knob->get<int>() : fallback;
}

// The record of the display with that id in the state `doc` (const or not); null when there is none.
template <typename Doc>
auto* displayRecord(Doc& doc, std::uint32_t id)
{
    // The pointer type follows `doc`, so a const state yields a pointer to const and a mutable one
    // can be edited through the result.
    decltype(&doc) found = nullptr;
    auto it = doc.find("displays");
    if (it == doc.end() || !it->is_array())
        return found;
    // The first match wins when an id occurs twice. An entry without a usable id counts as id 0.
    for (auto& entry : *it)
        if (!found && entry.is_object() && jsonMember<std::uint32_t>(entry, "id").value_or(0) == id)
            found = &entry;
    return found;
}

} // namespace

std::vector<Display> MachineState::displays() const
{
    std::vector<Display> result;
    auto it = doc_.find("displays");
    if (it == doc_.end() || !it->is_array())
        return result;
    // Entries that are not objects are skipped, and absent members get defaults: {"id": 2} reads
    // as an external display that is online, enabled and at brightness 1.0.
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

// Replaces the whole list, so a display left out of `displays` loses its record.
void MachineState::setDisplays(const std::vector<Display>& displays)
{
    Json list = Json::array();
    for (const Display& display : displays) {
        // Starting from the old record keeps members that Display does not carry, such as "notch";
        // building the entry from the five fields alone would lose them.
        const Json* before = displayRecord(std::as_const(doc_), display.id);
        Json entry = before ? *before : Json::object();
        entry.update(Json{{"id", display.id},
                          {"builtIn", display.builtIn},
                          {"online", display.online},
                          {"enabled", display.enabled},
                          {"brightness", display.brightness}});
        list.push_back(std::move(entry));
    }
    // Stored only after the loop, because displayRecord() looks up the old records in this same
    // list.
    doc_["displays"] = std::move(list);
}

std::optional<DisplayNotch> MachineState::displayNotch(std::uint32_t id) const
{
    const Json* entry = displayRecord(doc_, id);
    auto notch = entry ? entry->find("notch") : Json::const_iterator();
    // `entry` has to be tested first: without a record, `notch` is an empty iterator that must not
    // be compared or followed.
    if (!entry || notch == entry->end() || !notch->is_object())
        return std::nullopt;
    auto inset = jsonMember<double>(*notch, "inset"), left = jsonMember<double>(*notch, "left"),
         right = jsonMember<double>(*notch, "right");
    // A notch with one of its three numbers absent counts as no notch.
    if (!inset || !left || !right)
        return std::nullopt;
    return DisplayNotch{*inset, *left, *right};
}

bool MachineState::setDisplayNotch(std::uint32_t id, std::optional<DisplayNotch> notch)
{
    Json* entry = displayRecord(doc_, id);
    if (!entry)
        return false;
    if (notch)
        (*entry)["notch"] = {{"inset", notch->inset}, {"left", notch->left}, {"right", notch->right}};
    else
        entry->erase("notch");
    // Also true when there was no notch to erase; false means that the display has no record.
    return true;
}

std::optional<Display> MachineState::builtInDisplay() const
{
    // Takes the first match in list order and ignores `enabled`, so a built-in display that is
    // switched off is still found.
    for (const Display& display : displays())
        if (display.builtIn && display.online)
            return display;
    return std::nullopt;
}

bool MachineState::externalConnected() const
{
    auto all = displays();
    // A display that is online but disabled still counts as connected.
    return std::any_of(all.begin(), all.end(), [](const Display& d) { return d.online && !d.builtIn; });
}

int MachineState::configureDisplay(std::uint32_t id, bool enabled)
{
    // Asked before the knob's error, so a call that counts as missing answers 1006 and not the
    // fallback 1000.
    if (Knobs::missing(*this, "display.configure"))
        return kCGErrorNotImplemented;
    if (auto error = knobError(knob("display.configure"), kCGErrorFailure))
        return *error;
    auto all = displays();
    auto it = std::find_if(all.begin(), all.end(), [id](const Display& d) { return d.id == id && d.online; });
    // An offline display is treated like an unknown id.
    if (it == all.end())
        return kCGErrorIllegalArgument;
    // `all` is a copy of the list; the change reaches the state through setDisplays().
    it->enabled = enabled;
    setDisplays(all);
    return 0;
}

std::optional<double> MachineState::brightness(std::uint32_t id) const
{
    // Whatever value the knob holds makes the reading fail, since this method has no error number
    // to return.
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
    // Keeps the stored value between 0 and 1: 1.4 becomes 1.0 and -0.2 becomes 0.0.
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
    // A stored null counts as no report; a value of another shape is handed out as it stands.
    auto it = doc_.find("lidSensor");
    return it == doc_.end() || it->is_null() ? nullptr : &*it;
}

void MachineState::setLidAngle(int degrees)
{
    // Limits the angle to what two bytes can hold. The low byte comes first: 300 is 0x012C, so the
    // report is [1, 44, 1].
    const int angle = std::clamp(degrees, 0, 0xFFFF);
    setLidSensorReport(Json::array({1, angle & 0xFF, angle >> 8}));
}

void MachineState::setLidSensorReport(Json bytes)
{
    doc_["lidSensor"] = std::move(bytes);
}

} // namespace quorvello
