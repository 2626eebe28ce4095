/*
 * Compares two machine states and turns their differences into a list of events, each with a line
 * of text. between() looks at one aspect after another and adds at most one event for each check.
 * Helpers first take out the members that have an event of their own, such as the charger's
 * connection or a display's brightness, so that one change is not told twice. The text helpers
 * name a device when it alone changed in a way they can put into words, and fall back to a general
 * text otherwise. No result is kept from one call to the next.
 */
#include "machine/MachineEvents.h"

#include "core/Json.h"
#include "core/Numbers.h"
#include "machine/Simulators.h"

#include <map>
#include <utility>

namespace quorvello::MachineEvents {

namespace {

const Json& partOf(const MachineState& state, const char* key)
{
    // Static because the function returns a reference, which has to outlive the call. It is a null
    // value, so an absent part and a part stored as null compare as equal.
    static const Json missing;
    auto it = state.json().find(key);
    return it == state.json().end() ? missing : *it;
}

bool changed(const MachineState& before, const MachineState& after, const char* key)
{
    return partOf(before, key) != partOf(after, key);
}

// The battery's properties other than the charger's connection.
Json withoutCharger(const Json* battery)
{
    // Null stands for no battery, which differs even from a battery without properties, so its
    // coming or going shows up in the comparison.
    if (!battery)
        return nullptr;
    // Works on a copy, so the erasing leaves the state itself untouched.
    Json rest = *battery;
    rest.erase("ExternalConnected");
    return rest;
}

// The displays by id, each with its brightness left out.
std::map<std::uint32_t, Display> withoutBrightness(std::vector<Display> displays)
{
    // Sorted by id, so displays that merely changed places in the list compare as equal. When an
    // id occurs twice, the first entry is kept.
    std::map<std::uint32_t, Display> byId;
    for (Display& display : displays) {
        // The same value for every display takes brightness out of the comparison.
        display.brightness = 0;
        byId.emplace(display.id, display);
    }
    return byId;
}

// The displays present before and after whose brightness moved, with their new brightness.
std::vector<std::pair<std::uint32_t, double>> dimmed(const std::vector<Display>& before,
                                                     const std::vector<Display>& after)
{
    std::map<std::uint32_t, double> was;
    for (const Display& display : before)
        was.emplace(display.id, display.brightness);
    std::vector<std::pair<std::uint32_t, double>> moved;
    // A display that is new in `after` has no earlier value and is passed over; its arrival is a
    // change of the displays. Values are compared exactly, without a tolerance.
    for (const Display& display : after)
        if (const auto it = was.find(display.id); it != was.end() && it->second != display.brightness)
            moved.emplace_back(display.id, display.brightness);
    return moved;
}

// "display 1 off" when one display that stayed was switched and nothing else changed, else "displays changed".
std::string displaysText(const std::map<std::uint32_t, Display>& before, const std::map<std::uint32_t, Display>& after)
{
    // With equal counts, finding every id of `after` in `before` shows that no display came or
    // went.
    if (before.size() == after.size()) {
        std::vector<const Display*> switched;
        for (const auto& [id, display] : after) {
            const auto was = before.find(id);
            if (was == before.end())
                return "displays changed";
            Display same = was->second;
            same.enabled = display.enabled;
            // A display that changed its connection or its kind cannot be described by "on" or
            // "off", so the general text is used.
            if (!(same.online == display.online && same.builtIn == display.builtIn))
                return "displays changed";
            if (was->second.enabled != display.enabled)
                switched.push_back(&display);
        }
        // Two displays switched in one change, say 1 off and 2 on, give the general text.
        if (switched.size() == 1)
            return "display " + Numbers::integer(switched[0]->id) + (switched[0]->enabled ? " on" : " off");
    }
    return "displays changed";
}

// "brightness 1 0.75" for one display, else "brightness changed".
std::string brightnessText(const std::vector<std::pair<std::uint32_t, double>>& moved)
{
    // between() calls this with at least one entry, so the general text here means several
    // displays.
    if (moved.size() != 1)
        return "brightness changed";
    return "brightness " + Numbers::integer(moved[0].first) + " " + Numbers::shortest(moved[0].second);
}

bool backupsOn(const MachineState& state)
{
    const Json* on = state.preference("com.apple.TimeMachine", "AutoBackup");
    // An absent preference counts as off, and so does a value other than a JSON true.
    return on && *on == true;
}

// "simulator iPhone booted" or "... shut down" when one device changed its state and none came or went, else
// "simulators changed".
std::string simulatorsText(const MachineState& before, const MachineState& after)
{
    const auto was = Simulators::list(before);
    const auto is = Simulators::list(after);
    // The lists are compared position by position, so a device that moved to another place also
    // gives the general text.
    if (was.size() == is.size()) {
        std::vector<const Simulators::Device*> moved;
        for (std::size_t i = 0; i < is.size(); ++i) {
            if (was[i].udid != is[i].udid)
                return "simulators changed";
            if (was[i].booted != is[i].booted)
                moved.push_back(&is[i]);
        }
        // No device moved when something else about the simulators changed, a name for instance;
        // that too gets the general text.
        if (moved.size() == 1)
            return "simulator " + moved[0]->name + (moved[0]->booted ? " booted" : " shut down");
    }
    return "simulators changed";
}

} // namespace

// The checks stand in the order of `Kind`, which the header promises, so a new one belongs at its
// kind's place. One change can raise several events: a battery that appears gives both a power
// source and a battery event.
std::vector<Event> between(const MachineState& before, const MachineState& after)
{
    std::vector<Event> events;
    if (before.hasLid() != after.hasLid() || before.clamshellClosed() != after.clamshellClosed()) {
        // The lid's presence is asked first, so a vanished lid reads "lid removed" whatever the
        // clamshell state says. A lid that appears is told as closed or opened.
        const char* text = !after.hasLid() ? "lid removed" : after.clamshellClosed() ? "lid closed" : "lid opened";
        events.push_back({Kind::lid, text});
    }
    // The battery's presence counts by itself, so its coming or going raises the event even while
    // the external power stays the same.
    if ((before.battery() == nullptr) != (after.battery() == nullptr)
        || before.externalPower() != after.externalPower())
        events.push_back({Kind::powerSource, after.externalPower() ? "power source AC" : "power source battery"});
    if (withoutCharger(before.battery()) != withoutCharger(after.battery()))
        events.push_back({Kind::battery, "battery changed"});
    // Only the change between asleep and awake counts; a state that stays asleep raises neither
    // event.
    const bool wasAsleep = before.sleepState().asleep, asleep = after.sleepState().asleep;
    if (!wasAsleep && asleep)
        events.push_back({Kind::willSleep, "will sleep"});
    if (wasAsleep && !asleep)
        events.push_back({Kind::didWake, "did wake"});
    const auto displaysBefore = before.displays(), displaysAfter = after.displays();
    // Without brightness in these maps, dimming a display raises a brightness event but no
    // displays event.
    const auto listBefore = withoutBrightness(displaysBefore), listAfter = withoutBrightness(displaysAfter);
    if (listBefore != listAfter)
        events.push_back({Kind::displays, displaysText(listBefore, listAfter)});
    if (before.displaysAsleep() != after.displaysAsleep())
        events.push_back({Kind::displaySleep, after.displaysAsleep() ? "displays asleep" : "displays awake"});
    if (const auto moved = dimmed(displaysBefore, displaysAfter); !moved.empty())
        events.push_back({Kind::brightness, brightnessText(moved)});
    if (before.thermalState() != after.thermalState())
        events.push_back({Kind::thermal, "thermal state " + after.thermalState()});
    // The part is compared whole, so a change of any member in it raises the event.
    if (changed(before, after, "session"))
        events.push_back({Kind::screenLock, "screen lock changed"});
    if (changed(before, after, "assertions"))
        events.push_back({Kind::assertions, "assertions changed"});
    if (before.sleepDisabled() != after.sleepDisabled())
        events.push_back({Kind::sleepSwitch, after.sleepDisabled() ? "sleep disabled" : "sleep enabled"});
    if (before.lowPowerMode() != after.lowPowerMode())
        events.push_back({Kind::lowPowerMode, after.lowPowerMode() ? "low power mode on" : "low power mode off"});
    // Compares what the preference means and not how it is stored: going from absent to false
    // raises nothing.
    if (backupsOn(before) != backupsOn(after))
        events.push_back({Kind::timeMachine, backupsOn(after) ? "automatic backups on" : "automatic backups off"});
    if (changed(before, after, "simulators"))
        events.push_back({Kind::simulators, simulatorsText(before, after)});
    return events;
}

} // namespace quorvello::MachineEvents
