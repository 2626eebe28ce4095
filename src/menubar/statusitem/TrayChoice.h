#pragma once

#include "core/Clock.h"
#include "host/StatusNotifier.h"

#include <chrono>
#include <cstdint>
#include <optional>

// Where the status item shows, decided from what is known of the trays at one moment. A tray over the session bus
// comes first: while a panel shows the icon over the bus, or may show it any moment (the item asks a watcher that
// came whether it has a panel), no X11 tray has it, so a panel that runs both kinds never shows it twice. Else the icon
// goes into the X11 tray that runs. The strip shows whenever neither shows the icon: also while an X11 tray has not
// taken it in yet, or never does.
namespace quorvello::TrayChoice {

// How long the item may ask before an X11 tray is given the icon all the same: a watcher answers in milliseconds.
constexpr Duration longestAsking = std::chrono::seconds(3);

// An X11 tray's manager window; 0 for none.
using TrayWindow = std::uint32_t;

// What is known of the trays.
struct State {
    StatusNotifier::Panel bus = StatusNotifier::Panel::none;
    // How long the item has been asking, while it asks.
    Duration asking{};
    // The X11 tray that runs.
    TrayWindow tray = 0;
    // The tray the icon's window was made for, and whether that tray shows it.
    TrayWindow iconFor = 0;
    bool docked = false;
};

// What shows the item, for the popover to hang from.
enum class Shown { bus, tray, strip };

struct Choice {
    // The tray the icon's window is to be in: a window made for another goes, and with none no window is kept.
    TrayWindow iconFor = 0;
    bool strip = false;
    Shown shown = Shown::strip;
    // How soon to decide again though nothing else changed: when the asking runs out.
    std::optional<Duration> again;

    bool operator==(const Choice&) const = default;
};

Choice decide(const State& state);

} // namespace quorvello::TrayChoice
