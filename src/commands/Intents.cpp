/*
 * Carries out the Shortcuts actions on the engine handed in and answers each outcome with a
 * sentence. Every action checks for a null engine before using it. Keeping awake also requires the
 * finished setup, while letting the Mac sleep and asking for the status do not. Only the status
 * answer carries a value beside its dialog.
 */
#include "commands/Intents.h"

#include "engine/Engine.h"
#include "engine/PanelFormat.h"

#include <algorithm>
#include <charconv>

namespace quorvello {

namespace {

// A dialog without a value.
Shortcuts::Answer said(std::string dialog)
{
    return {std::move(dialog), std::nullopt};
}

} // namespace

std::string KeepAwakeIntent::duration(std::int64_t minutes)
{
    if (minutes < 90)
        return std::to_string(minutes) + " min";
    // As printf's "%.1f" writes it, whatever the locale: 135 minutes are "2.2".
    char hours[32];
    // The buffer can't run out: even the largest 64-bit count divided by 60 has 18 digits before
    // the point. No terminating NUL is written, so the text has to end at written.ptr.
    const auto written = std::to_chars(hours, hours + sizeof hours, static_cast<double>(minutes) / 60.0,
                                       std::chars_format::fixed, 1);
    // 120 minutes come out as "2.0" and are shortened to "2 hours".
    std::string text(hours, written.ptr);
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    return text + " hours";
}

Shortcuts::Answer KeepAwakeIntent::perform(Engine* engine) const
{
    if (!engine)
        return said("Open Quorvello first.");
    if (!engine->setupReady.get())
        return said("Quorvello needs its one-time setup first. Open Quorvello from the menu bar.");
    // The answer names the clamped time, not the one asked for: 5000 minutes become 1440, told as
    // "24 hours".
    const std::int64_t held = std::clamp(minutes, fewestMinutes, mostMinutes);
    engine->addHold("Shortcut", static_cast<double>(held), std::nullopt, std::nullopt);
    // The hold is in force even where sleep could not be switched off; the answer then says what closing the lid
    // would do.
    if (const auto refused = engine->holdRefused())
        return said("Staying awake for " + duration(held) + ". " + refused->why);
    return said("Staying awake for " + duration(held) + ", lid open or closed.");
}

Shortcuts::Answer LetSleepIntent::perform(Engine* engine) const
{
    if (!engine)
        return said("Quorvello isn't running.");
    engine->sleepNow();
    return said("Done. It sleeps now, and agents can't keep it awake until you open the lid again.");
}

Shortcuts::Answer StatusIntent::perform(Engine* engine) const
{
    std::string text = "Quorvello isn't running.";
    if (engine) {
        text = engine->statusLine();
        const auto& battery = engine->battery.get();
        if (const auto hours = engine->closedHoursLeft(); hours && battery)
            text += ". Battery " + std::to_string(battery->percent) + "%, about " + PanelFormat::hm(*hours)
                + " with the lid closed.";
    }
    return {text, text};
}

} // namespace quorvello
