#pragma once

#include "menubar/AppServices.h"

#include <map>
#include <utility>
#include <vector>

namespace quorvello {

// The services of views under test and in previews: they give the values in their public fields and record what
// is asked of them. After changing a field, call changed() so that subscribers read again, as they would after a
// change in the engine. apply() and stayAwake() also change the settings as the engine would.
class RecordingServices final : public AppServices {
public:
    explicit RecordingServices(Loop& loop) : changes_(loop) {}

    Config settings;
    bool isHolding = false;
    bool isSetupReady = false;
    std::string status = "Sleeps normally";
    std::string title;
    std::map<std::string, Json, std::less<>> userDefaults;
    bool lidSensorPresent = true;
    // What each read of the lid-angle sensor gives.
    std::optional<double> angle;

    // What was asked, in order.
    std::vector<std::pair<Config, bool>> applied;
    std::vector<std::optional<int>> stayAwakeCalls;
    std::vector<bool> panelOpenCalls;
    int lidReads = 0;
    Announce onAnnounce;

    void changed() { changes_.changed(); }

    Subscription subscribe(std::function<void()> onChange) override { return changes_.subscribe(std::move(onChange)); }
    const Config& config() const override { return settings; }
    void apply(Config config, bool save) override
    {
        applied.emplace_back(config, save);
        settings = std::move(config);
        changed();
    }
    bool holding() const override { return isHolding; }
    bool setupReady() const override { return isSetupReady; }
    std::string statusLine() const override { return status; }
    std::string menuBarTitle() const override { return title; }
    void setPanelOpen(bool open) override { panelOpenCalls.push_back(open); }
    void stayAwake(std::optional<int> minutes) override
    {
        stayAwakeCalls.push_back(minutes);
        settings.mode = Mode::on;
        changed();
    }
    void setOnAnnounce(Announce announce) override { onAnnounce = std::move(announce); }
    std::optional<Json> userDefault(std::string_view key) const override
    {
        const auto it = userDefaults.find(key);
        return it == userDefaults.end() ? std::nullopt : std::optional(it->second);
    }
    bool hasLidSensor() const override { return lidSensorPresent; }
    std::optional<double> lidAngle() override
    {
        ++lidReads;
        return lidSensorPresent ? angle : std::nullopt;
    }

private:
    ChangeNotice changes_;
};

} // namespace quorvello
