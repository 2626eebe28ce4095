#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "host/DisplayConfiguration.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The two power sources whose settings pmset keeps apart; `-a` means both.
enum class PowerSource { battery, ac };

struct Display {
    std::uint32_t id = 0;
    bool builtIn = false;
    // Listed among the online displays.
    bool online = true;
    // Switched on in the display configuration (a display switched off stays online).
    bool enabled = true;
    // 0.0 to 1.0.
    double brightness = 1.0;

    bool operator==(const Display&) const = default;
};

struct SleepState {
    bool asleep = false;
    // Seconds since 1970.
    std::optional<double> lastSleep;
    std::optional<double> lastWake;
    // Times at which scheduled relative wakes are due, in the order they were scheduled.
    std::vector<double> relativeWakes;
};

// The answer the administrator password prompt gives; `ask` waits for one from outside.
enum class PromptAnswer { accept, cancel, fail, ask };

// A password prompt that waits for its answer ("passwordPrompt"): its text, the process that shows it, and the
// answer once given.
struct PendingPrompt {
    std::string text;
    pid_t pid = 0;
    std::optional<PromptAnswer> answer;
    bool operator==(const PendingPrompt&) const = default;
};

// The whole state of the emulated machine: one JSON document whose top-level keys are its parts (the format is
// docs/emulated-machine.md). The platform's dictionaries (the root power domain, the battery controller, the
// session, the key bag, power assertions, preferences) are kept as JSON, so their values keep the JSON types they
// were given and readers apply their own type rules; the machine's own records are read and written through the
// typed members. Nothing here touches files: `Machine` reads and writes the document.
class MachineState {
public:
    MachineState() : doc_(Json::object()) {}
    explicit MachineState(Json document);
    // The state that a state file's text holds; nothing when the text is no JSON object.
    static std::optional<MachineState> fromText(std::string_view text);
    // A new machine: a laptop on battery at 80 percent with its lid open, one built-in display, a lid-angle sensor,
    // automatic backups on, nothing asleep, locked, loaded or failing.
    static MachineState fresh();

    const Json& json() const { return doc_; }
    // The document itself, for generic edits by JSON pointer.
    Json& json() { return doc_; }

    // Root power domain ("rootDomain"): a property, or nullptr when absent.
    const Json* rootDomain(std::string_view key) const;
    bool sleepDisabled() const;
    void setSleepDisabled(bool disabled);
    // The machine has a lid: "AppleClamshellState" exists.
    bool hasLid() const;
    // "AppleClamshellState" is true.
    bool clamshellClosed() const;

    // Battery controller ("battery"): its property dictionary, or nullptr when the machine has none.
    const Json* battery() const;
    void setBatteryProperty(const std::string& key, Json value);
    // The machine becomes one without a battery, which lists no battery power settings either.
    void removeBattery();
    // Connected to a charger: "ExternalConnected" is true, or there is no battery at all.
    bool externalPower() const;
    // Sets the capacity to `percent` of the maximum.
    void setBatteryPercent(int percent);
    // Connects or disconnects the charger, with the currents, charging flag and time remaining that go with it.
    void connectCharger(bool connected);
    // One update of the controller's power telemetry: the accumulated load grows by the current system load and
    // the count by one.
    void updateTelemetry();

    // Power settings per source ("powerSettings"), as pmset lists them: the section, or nullptr when the machine
    // lists none for that source.
    const Json* powerSettings(PowerSource source) const;
    // Sets a setting in the source's section, creating the section when missing.
    void setPowerSetting(PowerSource source, const std::string& key, Json value);
    // The source the machine runs on now.
    PowerSource currentSource() const;
    // Low Power Mode is on for the current source: its "powermode" or "lowpowermode" is 1.
    bool lowPowerMode() const;

    // "nominal", "fair", "serious" or "critical".
    std::string thermalState() const;
    void setThermalState(const std::string& state);

    // Displays ("displays"), in their order; setting them keeps what else a display's record holds (its notch).
    std::vector<Display> displays() const;
    void setDisplays(const std::vector<Display>& displays);
    // The camera notch of the display with that id; nothing for none or an unknown display.
    std::optional<DisplayNotch> displayNotch(std::uint32_t id) const;
    // Gives the display a notch or takes it away (nothing); false for an unknown display.
    bool setDisplayNotch(std::uint32_t id, std::optional<DisplayNotch> notch);
    // The first online built-in display.
    std::optional<Display> builtInDisplay() const;
    // Some online display is not built in.
    bool externalConnected() const;
    // Switches a display on or off as the display configuration does, honouring the knob "display.configure";
    // returns the configuration's result: 0 on success, 1001 for an unknown display, 1000 for a failure, 1006 while
    // the function is missing.
    int configureDisplay(std::uint32_t id, bool enabled);
    // The display's brightness, honouring the knob "brightness.get"; nothing when unknown, failing or missing.
    std::optional<double> brightness(std::uint32_t id) const;
    // Sets it (clamped to 0...1), honouring the knob "brightness.set"; 0 on success, else an error code.
    int setBrightness(std::uint32_t id, double value);
    // The displays are asleep ("displaySleep").
    bool displaysAsleep() const;
    void setDisplaysAsleep(bool asleep);

    // The lid-angle sensor's feature report ("lidSensor"): its bytes as JSON, or nullptr when there is no sensor.
    const Json* lidSensorReport() const;
    // Sets the report for an angle in degrees: report id 1, then the angle as 16-bit little endian.
    void setLidAngle(int degrees);
    void setLidSensorReport(Json bytes);

    // Lid, sleep and wake, as a laptop behaves: closing the lid puts it to sleep unless sleep is disabled or it runs
    // in clamshell mode (an external display and the charger); opening it wakes it.
    void closeLid(Time now);
    void openLid(Time now);
    SleepState sleepState() const;
    // Goes to sleep unless sleep is disabled; true when the machine is asleep afterwards.
    bool sleepNow(Time now);
    // Wakes up (also the displays); scheduled wakes that are due are used up.
    void wake(Time now);
    void scheduleRelativeWake(Time now, int seconds);
    // The earliest scheduled wake, if any.
    std::optional<double> nextScheduledWake() const;

    // The session dictionary ("session"): a value, or nullptr.
    const Json* session(std::string_view key) const;
    void setScreenLocked(bool locked);
    // The key bag's grace-period dictionary ("mobileKeyBag"): nullptr when the machine has none.
    const Json* keyBag() const;
    // Seconds, or nothing for a key bag that answers with nothing.
    void setGracePeriod(std::optional<long long> seconds);

    // The System Settings pane shown last ("systemSettings"/"pane"), as the part of its address after the scheme
    // ("com.apple.wifi-settings-extension"); nothing before one was shown.
    std::optional<std::string> shownSettingsPane() const;
    void showSettingsPane(const std::string& pane, Time now);

    // Preferences by domain ("preferences"): a value, or nullptr.
    const Json* preference(const std::string& domain, const std::string& key) const;
    void setPreference(const std::string& domain, const std::string& key, Json value);

    // Per-process energy ("energy"): watts one fully busy core draws (the default when missing, not a number or
    // negative), and the counters the machine defines.
    static constexpr double defaultWattsPerCore = 2.5;
    double wattsPerCore() const;
    void setWattsPerCore(double watts);
    // The process's energy counter in nanojoules, when the machine defines one for the process started at `start`.
    std::optional<std::uint64_t> energyCounter(pid_t pid, std::uint64_t start) const;
    void setEnergyCounter(pid_t pid, std::uint64_t start, std::uint64_t nanojoules);

    // Failure knobs ("knobs"): the knob's value, or nullptr when the operation works normally.
    const Json* knob(std::string_view name) const;
    void setKnob(const std::string& name, Json value);
    void clearKnob(const std::string& name);
    PromptAnswer promptAnswer() const;
    std::optional<PendingPrompt> pendingPrompt() const;
    void setPendingPrompt(const std::optional<PendingPrompt>& prompt);

    // A part of the document by key, creating it as an object when missing or of another type.
    Json& part(const std::string& key);

private:
    const Json* find(std::string_view key) const;
    const Json* findIn(std::string_view part, std::string_view key) const;

    Json doc_;
};

} // namespace quorvello
