/*
 * Checks where the icon is shown, given what is known of the panel on the bus and of the X11 tray.
 * Each case hands one State to decide and compares the whole Choice: the tray to make an icon
 * window for, whether the strip is up, what shows the icon, and when to decide again. In these
 * cases the strip is up exactly when neither the bus nor a tray shows the icon.
 */
#include "menubar/statusitem/TrayChoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace quorvello::TrayChoice {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Choice.
// The names are indexed by the value of Shown and must keep the order of its enumerators.
void PrintTo(const Choice& choice, std::ostream* out)
{
    const char* shown[] = {"bus", "tray", "strip"};
    *out << "{icon for " << choice.iconFor << ", strip " << choice.strip << ", shown "
         << shown[static_cast<int>(choice.shown)] << ", again "
         << (choice.again ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*choice.again).count())
                          : std::string("never"))
         << "}";
}

namespace {

using namespace std::chrono_literals;
using Panel = StatusNotifier::Panel;

// Two X11 trays: the one the icon was docked in, and one that took the tray's selection over from it.
constexpr TrayWindow first = 100;
// Two different ids, neither of them 0, which stands for no tray.
constexpr TrayWindow second = 200;

struct Case {
    std::string what;
    State known;
    Choice chosen;
};

TEST(TrayChoice, TheBusFirstThenTheX11TrayAndTheStripWhileNeitherShowsTheIcon)
{
    // After 1s of asking, the next look is due in 2s; at 3s the asking is over and the icon goes
    // to the X11 tray with no further look. Being docked counts only while iconFor is the present
    // tray: with iconFor at 100 and the tray at 200, the strip comes back.
    const std::vector<Case> cases{
        {"a panel shows it over the bus: out of the X11 tray it was in",
         {.bus = Panel::shows, .asking = {}, .tray = first, .iconFor = first, .docked = true},
         {.iconFor = 0, .strip = false, .shown = Shown::bus, .again = std::nullopt}},
        {"asking a watcher: in no X11 tray meanwhile, the strip until the answer or the asking's end",
         {.bus = Panel::asking, .asking = 1s, .tray = first, .iconFor = first, .docked = true},
         {.iconFor = 0, .strip = true, .shown = Shown::strip, .again = 2s}},
        {"asked too long: into the X11 tray all the same",
         {.bus = Panel::asking, .asking = 3s, .tray = first, .iconFor = 0, .docked = false},
         {.iconFor = first, .strip = true, .shown = Shown::strip, .again = std::nullopt}},
        {"no tray at all", {}, {.iconFor = 0, .strip = true, .shown = Shown::strip, .again = std::nullopt}},
        {"an X11 tray that has not taken the icon in, or never does: the strip stays",
         {.bus = Panel::none, .asking = {}, .tray = first, .iconFor = first, .docked = false},
         {.iconFor = first, .strip = true, .shown = Shown::strip, .again = std::nullopt}},
        {"docked in the X11 tray",
         {.bus = Panel::none, .asking = {}, .tray = first, .iconFor = first, .docked = true},
         {.iconFor = first, .strip = false, .shown = Shown::tray, .again = std::nullopt}},
        {"another tray took over: a window for it, the strip until it takes it in",
         {.bus = Panel::none, .asking = {}, .tray = second, .iconFor = first, .docked = true},
         {.iconFor = second, .strip = true, .shown = Shown::strip, .again = std::nullopt}},
        {"the tray ended while the window still counts as docked",
         {.bus = Panel::none, .asking = {}, .tray = 0, .iconFor = first, .docked = true},
         {.iconFor = 0, .strip = true, .shown = Shown::strip, .again = std::nullopt}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(decide(each.known), each.chosen) << each.what;
}

} // namespace
} // namespace quorvello::TrayChoice
