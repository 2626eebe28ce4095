#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "platform/ConfigEnums.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The memory of past lid-closed periods: one record per period, the all-time totals of energy saved and avoided,
// and the last seven days' sums, kept in stats.json in the state folder so that they survive restarts. A plain
// value, owned by the engine.
struct SavingsStats {
    // One lid-closed period.
    struct Session {
        // When the lid closed.
        Time date;
        // Minutes the Mac stayed awake with the lid closed, and the Wh the lid-closed measures saved in them.
        double closedMinutes = 0;
        double whSaved = 0;
        // Minutes the Mac slept with the lid closed, and the Wh sleeping avoided against staying awake.
        double sleptMinutes = 0;
        double whAvoided = 0;
        // Battery percent when the period began and when it ended.
        std::optional<int> startPercent;
        std::optional<int> endPercent;
        // The agent that kept the Mac awake.
        std::optional<std::string> agent;

        bool operator==(const Session&) const = default;

        // Nothing when a required member is missing or any member has another type, a date included that is not
        // ISO-8601 in whole seconds.
        static std::optional<Session> fromJson(const Json& value);
        // The optional members only when set.
        Json toJson() const;
    };
    // The sums over the sessions of the last seven days.
    struct Week {
        double wh = 0;
        double whAvoided = 0;
        double sleptMinutes = 0;
        double closedMinutes = 0;
        int count = 0;
        bool operator==(const Week&) const = default;
    };

    // Oldest first, at most `kept`.
    std::vector<Session> sessions;
    // Over every session ever added, those no longer in `sessions` included.
    double allTimeWhSaved = 0;
    double allTimeWhAvoided = 0;

    static constexpr std::size_t kept = 400;

    bool operator==(const SavingsStats&) const = default;

    // All three members are required, and every session must read.
    static std::optional<SavingsStats> fromJson(const Json& value);
    // Nothing when a number is not finite, which JSON cannot hold.
    std::optional<Json> toJson() const;

    // stats.json in the state folder.
    static std::filesystem::path file();
    // stats.json's statistics; the empty statistics when it is missing, unreadable or does not decode.
    static SavingsStats load();

    // Appends the session, drops the oldest while more than `kept` are held, adds its Wh to the totals (which keep
    // counting the dropped ones) and saves.
    void add(Session session);
    // Writes stats.json pretty-printed with sorted keys, atomically. A stats.json there that does not decode is
    // first kept as stats.broken-<Unix seconds>.json (StateFiles::setAside): its history would otherwise be lost.
    // A failure leaves the file as it was, unreported; the value in memory stays and a later save writes it.
    void save() const;
    // The sums over the sessions dated after `now` minus exactly seven days, in stored order.
    Week week(Time now) const;
};

// The outcome of one measurement, with the lid open, of what the lid-closed app rules save; held in memory only.
// Two tests are the same test when they finished at the same time, whatever they measured.
struct SavingsTest {
    struct App {
        std::string name;
        double before = 0;
        double after = 0;
        bool operator==(const App&) const = default;
    };
    // The measured apps' power in W before the rules were applied and with them applied, and each app's.
    double before = 0;
    double after = 0;
    std::vector<App> apps;
    // When the measurement finished.
    Time date;
    // The rules it tried: the preset, and the rule each app of the lid-closed plan had (leave included), by bundle
    // path.
    Preset preset = Preset::balanced;
    std::map<std::string, AppRule> rules;

    bool operator==(const SavingsTest& other) const { return date == other.date; }
};

} // namespace quorvello
