#pragma once

#include "commands/AppControls.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The notch island of tests and benchmarks: a switch in a public field, a real model, and what was asked of it.
class RecordingIsland final : public IslandControls {
public:
    explicit RecordingIsland(Loop& loop) : shown(loop) {}

    bool on = false;
    IslandModel shown;
    int opens = 0;
    // The collapses asked for, in order.
    std::vector<Duration> collapses;

    bool enabled() const override { return on; }
    IslandModel& model() override { return shown; }
    void open() override { ++opens; }
    void scheduleCollapse(Duration after) override { collapses.push_back(after); }
};

// The user interface of tests and benchmarks: it counts what the command center asks of it. The popover shows once
// shown, and drawing it gives `picture`.
class RecordingControls final : public AppControls {
public:
    explicit RecordingControls(Loop& loop) : notchIsland(loop) {}

    int popovers = 0;
    int settingsPages = 0;
    int pictures = 0;
    int terminations = 0;
    bool shown = false;
    std::optional<std::string> picture = std::string("\x89PNG\r\n\x1a\n", 8);
    RecordingIsland notchIsland;

    void showPopover() override
    {
        ++popovers;
        shown = true;
    }
    void showSettings() override
    {
        ++settingsPages;
        shown = true;
    }
    bool popoverShown() const override { return shown; }
    std::optional<std::string> popoverPNG() override
    {
        ++pictures;
        return picture;
    }
    IslandControls& island() override { return notchIsland; }
    void terminate() override { ++terminations; }
};

} // namespace quorvello
