/*
 * Keeps the emulated machine's state in one JSON document and lays typed access over it. Readers
 * look values up through find() and findIn(), which never create anything, and turn missing or
 * mistyped values into nullptr, nothing or a default. Writers use part() or assign to doc_
 * directly, and part() replaces a value of the wrong type by an empty object. Some answers build
 * on others: the battery part decides externalPower(), that decides currentSource(), and that
 * picks the settings lowPowerMode() reads. Pointers and references handed out point into the
 * document, so use them before the next change to it.
 */
#include "machine/MachineState.h"

#include "core/Numbers.h"

#include <algorithm>

namespace quorvello {

namespace {

const char* sectionKey(PowerSource source)
{
    return source == PowerSource::battery ? "battery" : "ac";
}

// Accepts only the JSON boolean true; a number 1 or a string "true" counts as false, as does a
// missing value.
bool isTrue(const Json* value)
{
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

MachineState::MachineState(Json document) : doc_(std::move(document))
{
    // The lookups and writes by key need an object at the top level, so any other document is
    // replaced by an empty one.
    if (!doc_.is_object())
        doc_ = Json::object();
}

std::optional<MachineState> MachineState::fromText(std::string_view text)
{
    auto document = JsonText::parse(text);
    // Refuses what the constructor would quietly replace, so a caller can tell unreadable text
    // from an empty machine.
    if (!document || !document->is_object())
        return std::nullopt;
    return MachineState(std::move(*document));
}

MachineState MachineState::fresh()
{
    Json settings = {{"disksleep", 10}, {"hibernatemode", 3}, {"lidwake", 1}, {"lowpowermode", 0},
                     {"sleep", 1},      {"standby", 1},       {"tcpkeepalive", 1}};
    // Both sources start from the shared settings, and update() adds the keys in which they
    // differ: "displaysleep" is 2 on battery and 10 on the charger.
    Json batterySettings = settings;
    batterySettings.update(Json{{"displaysleep", 2}, {"powernap", 0}, {"womp", 0}});
    Json acSettings = settings;
    acSettings.update(Json{{"displaysleep", 10}, {"powernap", 1}, {"womp", 1}});

    // The battery values agree with what connectCharger(false) computes: 4000 of 5000 is 80
    // percent, and 4000 * 60 / 1000 gives the 240 minutes. Change them together.
    return MachineState(Json{
        {"rootDomain", {{"AppleClamshellState", false}, {"SleepDisabled", false}}},
        {"battery",
         {{"CurrentCapacity", 4000},
          {"MaxCapacity", 5000},
          {"Voltage", 12000},
          {"Amperage", -1000},
          {"InstantAmperage", -1000},
          {"TimeRemaining", 240},
          {"IsCharging", false},
          {"ExternalConnected", false},
          {"PowerTelemetryData",
           {{"SystemLoad", 12000}, {"AccumulatedSystemLoad", 0}, {"SystemLoadAccumulatorCount", 0}}}}},
        {"powerSettings", {{"battery", batterySettings}, {"ac", acSettings}}},
        {"thermalState", "nominal"},
        {"displays", Json::array({{{"id", 1}, {"builtIn", true}, {"online", true}, {"enabled", true},
                                   {"brightness", 0.75}}})},
        {"displaySleep", false},
        {"lidSensor", Json::array({1, 110, 0})},
        {"session", {{"CGSSessionScreenIsLocked", false}}},
        {"mobileKeyBag", {{"GracePeriod", 0}}},
        {"assertions", Json::object()},
        {"nextAssertionId", 1},
        {"preferences", {{"com.apple.TimeMachine", {{"AutoBackup", true}}}}},
        {"sleep", {{"asleep", false}, {"lastSleep", nullptr}, {"lastWake", nullptr}, {"relativeWakes", Json::array()}}},
        {"simulators", Json::array()},
        {"launchd", Json::object()},
        {"energy", {{"wattsPerCore", defaultWattsPerCore}, {"counters", Json::object()}}},
        {"knobs", Json::object()},
    });
}

const Json* MachineState::find(std::string_view key) const
{
    auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
}

// Looks one level down and gives nullptr at the first step that fails, so callers needn't check
// whether the part exists or is an object.
const Json* MachineState::findIn(std::string_view part, std::string_view key) const
{
    const Json* object = find(part);
    if (!object || !object->is_object())
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

Json& MachineState::part(const std::string& key)
{
    // operator[] inserts null under a missing key, and the check below turns that null into an
    // object. A value of another type is lost here, so this is for writing; reads go through
    // find().
    Json& value = doc_[key];
    if (!value.is_object())
        value = Json::object();
    return value;
}

// Root power domain

const Json* MachineState::rootDomain(std::string_view key) const
{
    return findIn("rootDomain", key);
}

bool MachineState::sleepDisabled() const
{
    return isTrue(rootDomain("SleepDisabled"));
}

void MachineState::setSleepDisabled(bool disabled)
{
    part("rootDomain")["SleepDisabled"] = disabled;
}

bool MachineState::hasLid() const
{
    // Only the presence of the key counts: false, or even null, still means a lid.
    return rootDomain("AppleClamshellState") != nullptr;
}

bool MachineState::clamshellClosed() const
{
    return isTrue(rootDomain("AppleClamshellState"));
}

// Battery controller

const Json* MachineState::battery() const
{
    const Json* value = find("battery");
    return value && value->is_object() ? value : nullptr;
}

void MachineState::setBatteryProperty(const std::string& key, Json value)
{
    part("battery")[key] = std::move(value);
}

void MachineState::removeBattery()
{
    // The key stays with a null value, which battery() reports as nullptr; from then on
    // externalPower() is true and currentSource() is ac.
    doc_["battery"] = nullptr;
    part("powerSettings").erase("battery");
}

bool MachineState::externalPower() const
{
    const Json* controller = battery();
    // A machine without a battery can only run on external power.
    if (!controller)
        return true;
    return jsonMember<bool>(*controller, "ExternalConnected").value_or(false);
}

void MachineState::setBatteryPercent(int percent)
{
    // part() creates the battery if there was none. Without "ExternalConnected" the machine then
    // counts as running on battery, and connectCharger() below writes that down.
    Json& controller = part("battery");
    long long maximum = jsonMember<long long>(controller, "MaxCapacity").value_or(0);
    // A missing, zero or negative maximum would make every capacity meaningless, so a default is
    // stored along with it.
    if (maximum < 1)
        controller["MaxCapacity"] = maximum = 5000;
    // Keeps the capacity below between 0 and the maximum.
    percent = std::clamp(percent, 0, 100);
    // The smallest capacity whose integer percentage is `percent`.
    const long long capacity = (maximum * percent + 99) / 100;
    // Rounding up makes the percentage survive the way back: for 80 percent of 4999 the sum is
    // 400019 / 100 = 4000, and 4000 * 100 / 4999 gives 80 again, while 3999 would give 79.
    controller["CurrentCapacity"] = capacity;
    // The connection stays as it was; the call brings the charging flag, the currents and the time
    // remaining into line with the new capacity.
    connectCharger(externalPower());
}

void MachineState::connectCharger(bool connected)
{
    Json& controller = part("battery");
    const long long capacity = jsonMember<long long>(controller, "CurrentCapacity").value_or(0);
    // A missing maximum counts as the present capacity, which makes the battery full and so not
    // charging.
    const long long maximum = jsonMember<long long>(controller, "MaxCapacity").value_or(capacity);
    // Charging needs both a charger and room left. At 4000 of 5000, plugging in gives a current of
    // 1500 and 1000 * 60 / 1500 = 40 minutes; unplugging gives -1000 and 240 minutes. A full
    // battery on the charger has current 0 and time 0.
    const bool charging = connected && capacity < maximum;
    constexpr long long chargeCurrent = 1500;
    constexpr long long drawCurrent = 1000;
    // The sign tells the direction: positive into the battery, negative out of it.
    const long long current = connected ? (charging ? chargeCurrent : 0) : -drawCurrent;
    controller["ExternalConnected"] = connected;
    controller["IsCharging"] = charging;
    controller["Amperage"] = current;
    controller["InstantAmperage"] = current;
    // Minutes to empty on battery, to full while charging.
    controller["TimeRemaining"] = connected ? (charging ? (maximum - capacity) * 60 / chargeCurrent : 0)
                                            : capacity * 60 / drawCurrent;
}

void MachineState::updateTelemetry()
{
    Json& controller = part("battery");
    auto it = controller.find("PowerTelemetryData");
    // A controller without telemetry is left without it rather than given new counters.
    if (it == controller.end() || !it->is_object())
        return;
    Json& telemetry = *it;
    // Counters that are missing start at 0. Two updates at a steady load of 12000 on a fresh
    // machine leave 24000 and a count of 2, so the sum divided by the count is the average load.
    auto counter = [&](const char* key) { return jsonMember<long long>(telemetry, key).value_or(0); };
    telemetry["AccumulatedSystemLoad"] = counter("AccumulatedSystemLoad") + counter("SystemLoad");
    telemetry["SystemLoadAccumulatorCount"] = counter("SystemLoadAccumulatorCount") + 1;
}

// Power settings

const Json* MachineState::powerSettings(PowerSource source) const
{
    const Json* section = findIn("powerSettings", sectionKey(source));
    return section && section->is_object() ? section : nullptr;
}

void MachineState::setPowerSetting(PowerSource source, const std::string& key, Json value)
{
    // A new section starts as the null that operator[] inserts and becomes an object below.
    Json& section = part("powerSettings")[sectionKey(source)];
    if (!section.is_object())
        section = Json::object();
    section[key] = std::move(value);
}

PowerSource MachineState::currentSource() const
{
    return externalPower() ? PowerSource::ac : PowerSource::battery;
}

bool MachineState::lowPowerMode() const
{
    // Only the source in use counts, so connecting or disconnecting the charger can change the
    // answer without any setting being changed.
    const Json* section = powerSettings(currentSource());
    if (!section)
        return false;
    // An absent setting compares unequal to 1, and so does any other number: a "powermode" of 2 is
    // not Low Power Mode.
    return jsonMember<long long>(*section, "powermode") == 1 || jsonMember<long long>(*section, "lowpowermode") == 1;
}

// Thermal state

std::string MachineState::thermalState() const
{
    const Json* value = find("thermalState");
    // Any string is passed on as it stands, known level or not; only a missing or non-string value
    // becomes "nominal".
    return value && value->is_string() ? value->get<std::string>() : "nominal";
}

void MachineState::setThermalState(const std::string& state)
{
    doc_["thermalState"] = state;
}

// Session and key bag

const Json* MachineState::session(std::string_view key) const
{
    return findIn("session", key);
}

void MachineState::setScreenLocked(bool locked)
{
    part("session")["CGSSessionScreenIsLocked"] = locked;
}

std::optional<std::string> MachineState::shownSettingsPane() const
{
    const Json* pane = findIn("systemSettings", "pane");
    return pane && pane->is_string() ? std::optional(pane->get<std::string>()) : std::nullopt;
}

void MachineState::showSettingsPane(const std::string& pane, Time now)
{
    Json& settings = part("systemSettings");
    settings["pane"] = pane;
    settings["shownAt"] = unixSeconds(now);
}

const Json* MachineState::keyBag() const
{
    const Json* value = find("mobileKeyBag");
    // Only null and a missing key mean no key bag; a value of another type is handed to the
    // caller, who must check it.
    return value && !value->is_null() ? value : nullptr;
}

void MachineState::setGracePeriod(std::optional<long long> seconds)
{
    // Replaces the whole dictionary, including any other keys in it. Nothing is stored as null,
    // which keyBag() reports as nullptr.
    if (seconds)
        doc_["mobileKeyBag"] = Json{{"GracePeriod", *seconds}};
    else
        doc_["mobileKeyBag"] = nullptr;
}

// Preferences

const Json* MachineState::preference(const std::string& domain, const std::string& key) const
{
    const Json* domains = find("preferences");
    if (!domains || !domains->is_object())
        return nullptr;
    // The domain is one plain key, dots included: "com.apple.TimeMachine" is not a path of nested
    // objects.
    auto it = domains->find(domain);
    if (it == domains->end() || !it->is_object())
        return nullptr;
    auto value = it->find(key);
    return value == it->end() ? nullptr : &*value;
}

void MachineState::setPreference(const std::string& domain, const std::string& key, Json value)
{
    Json& values = part("preferences")[domain];
    if (!values.is_object())
        values = Json::object();
    values[key] = std::move(value);
}

// Energy

double MachineState::wattsPerCore() const
{
    const Json* value = findIn("energy", "wattsPerCore");
    // The -1 stands for missing or not a number, so the test below catches these together with
    // negative values. Zero is accepted as a real setting.
    const double watts = value && value->is_number() ? value->get<double>() : -1;
    return watts >= 0 ? watts : defaultWattsPerCore;
}

void MachineState::setWattsPerCore(double watts)
{
    part("energy")["wattsPerCore"] = watts;
}

std::optional<std::uint64_t> MachineState::energyCounter(pid_t pid, std::uint64_t start) const
{
    const Json* counters = findIn("energy", "counters");
    if (!counters || !counters->is_object())
        return std::nullopt;
    auto it = counters->find(Numbers::integer(pid));
    // Process ids are reused, so the counter belongs to a process only if the start time matches
    // too. A later process with the same pid gets nothing instead of the old count.
    if (it == counters->end() || jsonMember<std::uint64_t>(*it, "start") != start)
        return std::nullopt;
    return jsonMember<std::uint64_t>(*it, "nanojoules");
}

void MachineState::setEnergyCounter(pid_t pid, std::uint64_t start, std::uint64_t nanojoules)
{
    Json& counters = part("energy")["counters"];
    if (!counters.is_object())
        counters = Json::object();
    // There is one record per pid, so a counter for a new process replaces that of an earlier one
    // with the same pid.
    counters[Numbers::integer(pid)] = Json{{"start", start}, {"nanojoules", nanojoules}};
}

// Knobs

const Json* MachineState::knob(std::string_view name) const
{
    // A knob set to null counts as cleared, just like one that clearKnob() removed.
    const Json* value = findIn("knobs", name);
    return value && !value->is_null() ? value : nullptr;
}

void MachineState::setKnob(const std::string& name, Json value)
{
    part("knobs")[name] = std::move(value);
}

void MachineState::clearKnob(const std::string& name)
{
    part("knobs").erase(name);
}

namespace {

// These words are what the document stores, and promptAnswerOf() compares against them too, so
// both directions stay in step. A new answer needs a case here and an entry in that function's
// list.
const char* wordOf(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::accept: return "accept";
    case PromptAnswer::cancel: return "cancel";
    case PromptAnswer::fail: return "fail";
    case PromptAnswer::ask: return "ask";
    }
    return "accept";
}

std::optional<PromptAnswer> promptAnswerOf(const Json* word)
{
    if (!word)
        return std::nullopt;
    for (const PromptAnswer answer : {PromptAnswer::accept, PromptAnswer::cancel, PromptAnswer::fail, PromptAnswer::ask})
        if (*word == wordOf(answer))
            return answer;
    return std::nullopt;
}

} // namespace

PromptAnswer MachineState::promptAnswer() const
{
    // An unset knob and one with an unknown word both give accept.
    return promptAnswerOf(knob("prompt")).value_or(PromptAnswer::accept);
}

std::optional<PendingPrompt> MachineState::pendingPrompt() const
{
    const Json* prompt = find("passwordPrompt");
    if (!prompt || !prompt->is_object())
        return std::nullopt;
    const auto text = prompt->find("text");
    const auto pid = prompt->find("pid");
    // A prompt without text or without an integer pid counts as no prompt at all; a missing or
    // unknown answer only means that it still waits.
    if (text == prompt->end() || !text->is_string() || pid == prompt->end() || !pid->is_number_integer())
        return std::nullopt;
    const auto answer = prompt->find("answer");
    return PendingPrompt{text->get<std::string>(), pid->get<pid_t>(),
                         answer == prompt->end() ? std::nullopt : promptAnswerOf(&*answer)};
}

void MachineState::setPendingPrompt(const std::optional<PendingPrompt>& prompt)
{
    // Erases the key, so that pendingPrompt() finds nothing.
    if (!prompt) {
        doc_.erase("passwordPrompt");
        return;
    }
    // An open answer is written as null, which matches no word when read back and so becomes
    // nothing again.
    doc_["passwordPrompt"] = {{"text", prompt->text},
                              {"pid", prompt->pid},
                              {"answer", prompt->answer ? Json(wordOf(*prompt->answer)) : Json(nullptr)}};
}

} // namespace quorvello
