#pragma once

#include "core/Clock.h"

#include <optional>
#include <string>

namespace quorvello {

// The summary of one lid-closed period, kept in memory only.
struct Receipt {
    // The lid closed while the Mac was held awake.
    Time closedAt;
    std::optional<Time> openedAt;
    // The hold ended with the lid closed and the Mac was asked to sleep.
    std::optional<Time> sleepRequestedAt;
    // The Mac then went to sleep.
    std::optional<Time> sleptAt;
    // Why the hold ended.
    std::optional<std::string> sleptBecause;
    // Battery percent at closing, and when sleep was requested or else when the lid opened.
    std::optional<int> startPercent;
    std::optional<int> endPercent;
    // What kept the Mac awake.
    std::optional<std::string> agentName;
    // Seconds without network during the period, and the start of the outage going on.
    double offlineSeconds = 0;
    std::optional<Time> offlineSince;

    bool operator==(const Receipt&) const = default;
};

} // namespace quorvello
