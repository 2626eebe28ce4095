#pragma once

#include "host/Shortcuts.h"

#include <cstdint>
#include <string>
#include <string_view>

// The app's three actions for the system's Shortcuts and voice assistant. They run on the loop's thread, call the
// active app's engine directly (null when no active app runs here) and never fail: a missing engine or setup is
// answered with a sentence.
namespace quorvello {

class Engine;

struct KeepAwakeIntent {
    static constexpr std::string_view title = "Keep Mac Awake";
    static constexpr std::int64_t defaultMinutes = 60;
    static constexpr std::int64_t fewestMinutes = 1;
    static constexpr std::int64_t mostMinutes = 1440;

    // Taken into 1 to 1440 when performed.
    std::int64_t minutes = defaultMinutes;

    // A hold "Shortcut" for the minutes, kept in runtime.json like every hold.
    Shortcuts::Answer perform(Engine* engine) const;
    // "45 min" below 90 minutes, else hours with one decimal that is left out when it is 0 ("1.5 hours", "2 hours").
    static std::string duration(std::int64_t minutes);
};

struct LetSleepIntent {
    static constexpr std::string_view title = "Let Mac Sleep";

    // Every hold ends and the Mac sleeps now (with the lid open, at once).
    Shortcuts::Answer perform(Engine* engine) const;
};

struct StatusIntent {
    static constexpr std::string_view title = "Get Quorvello Status";

    // The status line, with the battery and its hours with the lid closed when there is an estimate; the same
    // text as the dialog and the value.
    Shortcuts::Answer perform(Engine* engine) const;
};

} // namespace quorvello
