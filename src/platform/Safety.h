#pragma once

#include "core/Json.h"
#include "platform/Config.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The safety settings last set inside the app, stored as safety.json in the state folder (one compact JSON object
// under the field names). A hand edit of config.json may make them stricter than this record, never looser.
struct Safety {
    bool heatGuard = false;
    // Percent.
    int batteryFloor = 0;
    // Absent in a record written before the setting existed; then not written either.
    std::optional<bool> onlyOnPower;

    bool operator==(const Safety&) const = default;

    // The record of these settings' three safety values, "onlyOnPower" included.
    static Safety of(const Config& settings);
    // Puts back in `settings` what is looser than this record: the heat guard off where it was on, a lower battery
    // floor, only-on-power off where it was on (a record without it forces nothing). One phrase per value put
    // back, in that order, for the note that tells the person so.
    std::vector<std::string> tighten(Config& settings) const;

    // "heatGuard" and "batteryFloor" are required; "onlyOnPower" may be missing.
    static std::optional<Safety> fromJson(const Json& value);
    Json toJson() const;

    // safety.json, in the state folder.
    static std::filesystem::path file();
    // safety.json's record; nothing when it is missing, unreadable or not such a record.
    static std::optional<Safety> load();
    // Writes safety.json durably; false when it could not be written (errno says why).
    bool save() const;
};

} // namespace quorvello
