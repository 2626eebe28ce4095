// The Apps tab as a person uses it, on the installed app set up and onboarded on an emulated machine: a hold made on
// the command line shows as a row with its end and is ended by its remove button, which gives the machine its sleep
// back; the idle menu's "10 min" and the "Max Battery" segment store their settings. The other apps keep their places
// over ten ticks while their draws move, two that read alike among them, and "Measure" with nothing to slow says so;
// a measurement stays while apps come and go, and goes when a rule it tried changes. Energy counters set back to 0
// under the open tab leave the app running; with the lid shut, an app the session pauses keeps its row and rule.
#include "OnScreenApp.h"

#include "core/IsoTime.h"
#include "core/Json.h"
#include "core/TimeOfDay.h"
#include "host/ProcFs.h"
#include "platform/Config.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using AppsOnScreen = testing::OnScreenApp;

Json stored()
{
    return JsonText::parse(testing::readText(Config::file())).value_or(Json());
}

TEST_F(AppsOnScreen, AHoldShowsWithItsEndAndItsRemoveButtonEndsItAndTheIdleMenuAndPresetStoreTheirSettings)
{
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    const auto sleepOff = [&] { return installed.machine.state().sleepDisabled(); };
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"set", "sleep_when_done", "off"}).status, 0);
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    EXPECT_TRUE(screen.waitFor("label", "Keeps the Mac awake"));

    const auto hold = installed.quorvello({"hold", "--for", "30m", "--reason", "R&D build"});
    ASSERT_EQ(hold.status, 0) << hold.err;
    const Json status = JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
    ASSERT_TRUE(status.contains("holds") && status["holds"].size() == 1) << status.dump();
    const auto until = IsoTime::parse(status["holds"][0].value("until", ""));
    ASSERT_TRUE(until);
    EXPECT_TRUE(screen.waitFor("label", "R&D build")) << "the reason as it is";
    EXPECT_TRUE(screen.waitFor("label", "Until " + TimeOfDay::shortTime(*until) + " · 30 min left"));
    EXPECT_TRUE(eventually([&] { return sleepOff(); })) << "the hold keeps the machine awake";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-hold");

    ASSERT_TRUE(screen.clickControl("push button", "Remove"));
    EXPECT_TRUE(eventually([&] {
        const Json after = JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
        return after.contains("holds") && after["holds"].empty();
    })) << "the hold is gone";
    EXPECT_TRUE(eventually([&] { return !sleepOff(); })) << "sleep comes back on";
    EXPECT_TRUE(eventually([&] { return !screen.find("label", "R&D build"); }));

    // The idle menu opens under its button; its items are not on the accessibility bus, so the keys choose the
    // fourth, "10 min".
    const auto quiet = screen.waitFor("push button", "Off");
    ASSERT_TRUE(quiet);
    const QRect below(quiet->rect.left() - 60, quiet->rect.bottom() + 1, 120, 100);
    const QImage before = screen.still().copy(below);
    screen.click(quiet->rect.center().x(), quiet->rect.center().y());
    EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) != before; })) << "the menu shows";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-idle-menu");
    for (int item = 0; item < 4; ++item)
        screen.press("Down");
    screen.press("Return");
    EXPECT_TRUE(eventually([] {
        const Json settings = stored();
        return settings.value("quietMinutes", 0) == 10 && settings.value("sleepWhenDone", false);
    })) << stored().dump();
    EXPECT_TRUE(screen.waitFor("push button", "10 min"));

    ASSERT_TRUE(screen.choose("radio button", "Max Battery"));
    EXPECT_TRUE(eventually([] { return stored().value("preset", "") == "longest"; })) << stored().dump();
    testing::keepArtifact(screen.screenshot(), "e2e/apps-after");
}

// Apps whose energy counters the machine runs at the draws given, each a function of the time since the start;
// all counters move in one change of the machine, so that two apps of equal draws read alike to the watt's last
// digit. restart() sets every counter back to 0, to count up again from there.
class Meter {
public:
    using Draw = std::function<double(double seconds)>;

    Meter(const testing::InstalledApp& installed, std::vector<std::pair<pid_t, Draw>> apps)
        : running_([this, &installed, apps = std::move(apps)](std::stop_token stop) {
              const auto start = std::chrono::steady_clock::now();
              auto last = start;
              std::vector<double> spent(apps.size(), 0);
              while (!stop.stop_requested()) {
                  const auto now = std::chrono::steady_clock::now();
                  const double since = std::chrono::duration<double>(now - start).count();
                  const double step = std::chrono::duration<double>(now - last).count();
                  last = now;
                  if (restarts_.exchange(false))
                      std::ranges::fill(spent, 0);
                  Json counters = Json::object();
                  for (std::size_t i = 0; i < apps.size(); ++i) {
                      spent[i] += apps[i].second(since) * step * 1e9;
                      counters[std::to_string(apps[i].first)] = {
                          {"start", ProcFs::startTime(apps[i].first).value_or(0)},
                          {"nanojoules", static_cast<std::uint64_t>(spent[i])}};
                  }
                  installed.machine.control({"set", "/energy/counters", counters.dump()});
                  std::this_thread::sleep_for(50ms);
              }
          })
    {
    }

    void restart() { restarts_ = true; }

private:
    std::atomic<bool> restarts_ = false;
    std::jthread running_;
};

// An other app's row: its name and the figure shown on the line below it ("0.3 W" of "0.3 W → 0.1 W closed").
struct Row {
    std::string name;
    std::string figure;

    bool operator==(const Row&) const = default;
};

// The other apps' rows, top to bottom.
std::vector<Row> otherApps(const testing::VirtualScreen& screen, const std::vector<std::string>& names)
{
    const auto shown = screen.shown();
    std::vector<std::pair<int, Row>> rows;
    for (const auto& label : shown) {
        if (label.role != "label" || std::ranges::find(names, label.name) == names.end())
            continue;
        const auto figure = std::ranges::find_if(shown, [&](const auto& other) {
            return other.role == "label" && other.name.find(" W") != std::string::npos &&
                   std::isdigit(static_cast<unsigned char>(other.name.front())) &&
                   other.rect.top() > label.rect.top() && other.rect.top() <= label.rect.bottom() + 4;
        });
        rows.push_back(
            {label.rect.y(), {label.name, figure == shown.end() ? "" : figure->name.substr(0, figure->name.find(" W") + 2)}});
    }
    std::ranges::stable_sort(rows, {}, [](const auto& row) { return row.first; });
    std::vector<Row> order;
    for (auto& row : rows)
        order.push_back(std::move(row.second));
    return order;
}

// The rows as two looks in a row find them: a look reads the controls one by one, and a redraw between two of its
// reads would mix the rows of two moments.
std::vector<Row> steadyOtherApps(const testing::VirtualScreen& screen, const std::vector<std::string>& names)
{
    auto rows = otherApps(screen, names);
    for (int look = 0; look < 5; ++look) {
        auto again = otherApps(screen, names);
        if (again == rows)
            break;
        rows = std::move(again);
    }
    return rows;
}

std::vector<std::string> namesOf(const std::vector<Row>& rows)
{
    std::vector<std::string> names;
    std::ranges::transform(rows, std::back_inserter(names), &Row::name);
    return names;
}

// Highest figure first; rows whose figures read alike by name.
bool highestFirstThenByName(const std::vector<Row>& rows)
{
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double above = std::stod(rows[i - 1].figure), below = std::stod(rows[i].figure);
        if (above < below || (above == below && rows[i - 1].name > rows[i].name))
            return false;
    }
    return true;
}

std::string describe(const std::vector<Row>& rows)
{
    std::string text;
    for (const Row& row : rows)
        text += row.name + " " + row.figure + "; ";
    return text;
}

TEST_F(AppsOnScreen, OtherAppsKeepTheirPlacesWhileTheirDrawsMoveAndMeasureSaysWhenNothingIsTouched)
{
    testing::Launched launched;
    // Started in an order that is not the names': their pids do not decide either.
    const std::vector<std::string> names{"Editor", "Browser", "Mail", "Chat"};
    std::vector<pid_t> pids;
    for (const std::string& name : names)
        pids.push_back(installed.openApp(testing::idleProgram(), name, launched));
    // Editor 6 to 8 W, Browser 3 to 4 W; Mail and Chat near 0.3 W, turn by turn a little above the other every
    // 3 s: they read "0.3 W" both, and by name Chat comes first.
    const auto swinging = [](double phase) {
        return [phase](double seconds) { return 0.3 + 0.01 * std::sin(seconds * 3.14159 / 3 + phase); };
    };
    const Meter meter(installed, {{pids[0], [](double s) { return 7 + std::sin(s); }},
                                  {pids[1], [](double s) { return 3.5 + 0.5 * std::cos(s); }},
                                  {pids[2], swinging(0)},
                                  {pids[3], swinging(3.14159)}});
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    const std::vector<std::string> expected{"Editor", "Browser", "Chat", "Mail"};
    ASSERT_TRUE(eventually([&] { return namesOf(otherApps(screen, names)) == expected; }));
    testing::keepArtifact(screen.screenshot(), "e2e/apps-other-apps");
    // A tick is 2 s; the panel's open, so each samples the apps. A machine too busy to move the counters on time
    // may show Mail and Chat apart for a tick: the order then follows the figures, and the ticks where they read
    // alike must still put Chat first.
    int alike = 0;
    for (int tick = 0; tick < 10; ++tick) {
        std::this_thread::sleep_for(2s);
        const auto rows = steadyOtherApps(screen, names);
        ASSERT_EQ(rows.size(), names.size()) << "tick " << tick << ": " << describe(rows);
        ASSERT_TRUE(std::ranges::all_of(rows, [](const Row& row) { return !row.figure.empty(); })) << describe(rows);
        EXPECT_TRUE(highestFirstThenByName(rows)) << "tick " << tick << ": " << describe(rows);
        const auto figureOf = [&](const std::string& name) {
            return std::ranges::find(rows, name, &Row::name)->figure;
        };
        alike += figureOf("Mail") == figureOf("Chat");
    }
    EXPECT_GT(alike, 0) << "Mail and Chat never read alike";

    // Full Speed leaves every app alone: the measurement touches nothing, and says so.
    ASSERT_TRUE(screen.choose("radio button", "Full Speed"));
    ASSERT_TRUE(screen.clickControl("push button", "Measure"));
    EXPECT_TRUE(screen.waitFor("progress bar", "Measuring"));
    const auto found = [&] { return screen.find("label", "Nothing would be slowed or paused right now"); };
    EXPECT_TRUE(eventually([&] { return found().has_value(); }, 20s)) << "the measurement ends with what it found";
    EXPECT_TRUE(screen.waitFor("push button", "Measure"));
    testing::keepArtifact(screen.screenshot(), "e2e/apps-measured-nothing");
}

// Five apps that draw about alike keep their order over thirty ticks, and in the other look once the tab is chosen
// again; one whose draw doubles moves up.
TEST_F(AppsOnScreen, AppsThatDrawAboutAlikeKeepTheirOrderAndOneWhoseDrawDoublesMovesUp)
{
    testing::Launched launched;
    const std::vector<std::string> names{"Atlas", "Birch", "Cedar", "Dune", "Ember"};
    std::vector<pid_t> pids;
    for (const std::string& name : names)
        pids.push_back(installed.openApp(testing::idleProgram(), name, launched));
    // Each draws 1.3 W give or take 8 %, drawn anew every 2 s, until the one asked for doubles its draw.
    std::atomic<std::size_t> doubled = names.size();
    std::mt19937 random(65);
    std::uniform_real_distribution<double> swing(-0.08, 0.08);
    std::vector<std::pair<pid_t, Meter::Draw>> draws;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<double> factors(100);
        for (double& factor : factors)
            factor = 1 + swing(random);
        draws.emplace_back(pids[i], [i, factors, &doubled](double seconds) {
            const double draw = 1.3 * factors[static_cast<std::size_t>(seconds / 2) % factors.size()];
            return doubled == i ? 2 * draw : draw;
        });
    }
    const Meter meter(installed, std::move(draws));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    // Five rows show once the list shows them all.
    ASSERT_TRUE(screen.clickControl("push button", "Show 1 More"));
    ASSERT_TRUE(eventually([&] { return otherApps(screen, names).size() == names.size(); }, 20s));
    std::this_thread::sleep_for(2s);
    const std::vector<std::string> order = namesOf(steadyOtherApps(screen, names));
    ASSERT_EQ(order.size(), names.size());
    testing::keepArtifact(screen.screenshot(), "e2e/apps-alike");

    // A tick is 2 s, each with a sample while the panel is open: the order holds over thirty of them, and at least
    // ten looks, however long a busy machine takes to read the screen.
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto lookedFor = [&] { return std::chrono::steady_clock::now() - start; };
    for (; (lookedFor() < 60s || looks < 10) && lookedFor() < 240s; ++looks) {
        const auto rows = steadyOtherApps(screen, names);
        EXPECT_EQ(namesOf(rows), order) << describe(rows);
    }
    EXPECT_GE(looks, 10);

    // In the other look, the tab chosen again after the Now tab keeps the order it showed.
    ASSERT_EQ(installed.quorvello({"set", "appearance", "dark"}).status, 0);
    ASSERT_TRUE(screen.clickControl("push button", "Now"));
    ASSERT_TRUE(screen.waitFor("radio button", "When Busy"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.clickControl("push button", "Show 1 More"));
    ASSERT_TRUE(eventually([&] { return otherApps(screen, names).size() == names.size(); }, 20s));
    const auto chosenAgain = steadyOtherApps(screen, names);
    EXPECT_EQ(namesOf(chosenAgain), order) << describe(chosenAgain);
    testing::keepArtifact(screen.screenshot(), "e2e/apps-alike-chosen-again");

    // The last row doubles its draw. A row whose figure reads 2.0 W or more draws clearly more than any other,
    // whatever share of its sample the doubled draw had, and the second sample after the change is wholly doubled
    // (2.4 W at least): from then on at the latest, it is the first row.
    const std::string last = order.back();
    doubled = static_cast<std::size_t>(std::ranges::find(names, last) - names.begin());
    const auto figureOf = [&](const std::vector<Row>& rows) {
        const auto row = std::ranges::find(rows, last, &Row::name);
        return row == rows.end() || row->figure.empty() ? 0.0 : std::stod(row->figure);
    };
    std::vector<Row> rows;
    bool whole = false;
    // The minute bounds only a hang.
    for (const auto end = std::chrono::steady_clock::now() + 60s; !whole && std::chrono::steady_clock::now() < end;) {
        rows = steadyOtherApps(screen, names);
        if (figureOf(rows) >= 2.0) {
            EXPECT_EQ(rows.front().name, last) << describe(rows);
        }
        whole = figureOf(rows) >= 2.3;
    }
    EXPECT_TRUE(whole) << describe(rows);
    testing::keepArtifact(screen.screenshot(), "e2e/apps-doubled");
}

// The energy counters of the emulated machine set back to 0 for five apps while the tab shows them: the samples
// that see a counter go back leave the app out, the app runs on, and the rows come back with their figures.
TEST_F(AppsOnScreen, EnergyCountersSetBackToZeroUnderTheOpenTabLeaveTheAppRunning)
{
    testing::Launched launched;
    const std::vector<std::string> names{"Atlas", "Birch", "Cedar", "Dune", "Ember"};
    std::vector<std::pair<pid_t, Meter::Draw>> draws;
    for (std::size_t i = 0; i < names.size(); ++i)
        draws.emplace_back(installed.openApp(testing::idleProgram(), names[i], launched),
                           [i](double) { return 1.0 + 0.5 * static_cast<double>(i); });
    Meter meter(installed, std::move(draws));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.clickControl("push button", "Show 1 More"));
    const auto allShown = [&] {
        const auto rows = otherApps(screen, names);
        return rows.size() == names.size()
            && std::ranges::all_of(rows, [](const Row& row) { return !row.figure.empty(); });
    };
    ASSERT_TRUE(eventually(allShown, 20s));

    // The app, ended, would show as a zombie until the test reaps it.
    const auto runs = [&] { return app->state() != "Z" && !app->state().empty(); };
    // Set back four times, two ticks apart, the tab read all the while.
    for (int restart = 0; restart < 4; ++restart) {
        meter.restart();
        EXPECT_TRUE(testing::InstalledApp::holdsFor(2, [&] {
            steadyOtherApps(screen, names);
            return runs();
        })) << "restart " << restart;
    }
    EXPECT_TRUE(eventually(allShown, 20s)) << describe(otherApps(screen, names));
    EXPECT_TRUE(runs());
    testing::keepArtifact(screen.screenshot(), "e2e/apps-counters-set-back");
}

// With the lid shut and the Mac held awake, the session pauses an app, which then draws nothing: its row stays,
// the plan line counts it, and its rule's menu lets it run again.
TEST_F(AppsOnScreen, WithTheLidShutAPausedAppKeepsItsRowAndItsRuleLetsItRun)
{
    testing::Launched launched;
    // Its power estimated from the share of a core it keeps busy: nothing once it is stopped.
    const pid_t editor = installed.openApp(testing::busyProgram(), "Editor", launched);
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"preset", "max_battery"}).status, 0);
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.waitFor("label", "Editor"));

    ASSERT_EQ(installed.quorvello({"hold", "--for", "1h", "--reason", "build"}).status, 0);
    installed.control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return testing::InstalledApp::stopped(editor); })) << "the session pauses it";
    const auto counted = [&] {
        return std::ranges::any_of(screen.shown(), [](const auto& control) {
            return control.role == "label" && control.name.find(" · 1 paused · ") != std::string::npos;
        });
    };
    EXPECT_TRUE(eventually(counted)) << "the plan line counts it";
    // Two ticks sample it stopped.
    EXPECT_TRUE(testing::InstalledApp::holdsFor(2, [&] { return screen.find("label", "Editor").has_value(); }))
        << "its row stays";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-closed-paused-row");

    // The row's menu opens at its first item, "Leave Running"; its items are not on the accessibility bus.
    const auto rule = screen.atRest("push button", "Pause");
    ASSERT_TRUE(rule);
    const QRect below(rule->rect.left() - 60, rule->rect.bottom() + 1, 120, 60);
    const QImage before = screen.still().copy(below);
    screen.click(rule->rect.center().x(), rule->rect.center().y());
    ASSERT_TRUE(eventually([&] { return screen.screenshot().copy(below) != before; })) << "the menu shows";
    screen.press("Down");
    screen.press("Return");
    EXPECT_TRUE(eventually([&] { return !testing::InstalledApp::stopped(editor); })) << "left running";
    EXPECT_TRUE(screen.waitFor("push button", "Leave"));
}

// What the Apps tab shows of a measurement agrees with the rules it tried: a result measured when nothing would be
// touched goes once the app's rule is Pause (lid open, and with the lid shut while the session keeps the app
// stopped), and a result measured under that rule stays while another app starts and quits, and goes once the rule
// changes.
TEST_F(AppsOnScreen, AMeasurementShowsWhileTheRulesItTriedStandAsAppsComeAndGo)
{
    testing::Launched launched;
    const pid_t editor = installed.openApp(testing::idleProgram(), "Editor", launched);
    const Meter meter(installed, {{editor, [](double) { return 2.0; }}});
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"preset", "full_speed"}).status, 0);
    installed.post("busctl", testing::InstalledApp::request("open-apps", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.waitFor("label", "Editor"));
    const std::string nothing = "Nothing would be slowed or paused right now";
    // The label that shows with a name holding `part`, its name; empty when none does.
    const auto label = [&](const std::string& part) {
        for (const auto& control : screen.shown())
            if (control.role == "label" && control.name.find(part) != std::string::npos)
                return control.name;
        return std::string();
    };
    // Measures and waits for the end: a result of the rules in force may show before, from an earlier measurement.
    const auto measure = [&] {
        auto measuring = screen.lookOutFor("progress bar", "Measuring");
        ASSERT_TRUE(screen.clickControl("push button", "Measure"));
        ASSERT_TRUE(measuring.control());
        ASSERT_TRUE(screen.waitFor("push button", "Measure"));
    };

    ASSERT_NO_FATAL_FAILURE(measure());
    ASSERT_TRUE(eventually([&] { return screen.find("label", nothing).has_value(); }));
    ASSERT_EQ(installed.quorvello({"rule", "Editor", "pause"}).status, 0);
    EXPECT_TRUE(eventually([&] { return !label(" · 1 paused · ").empty(); }));
    EXPECT_TRUE(eventually([&] { return !screen.find("label", nothing); })) << "lid open";
    testing::keepArtifact(screen.screenshot(), "e2e/apps-measured-then-paused");

    // Measured again: nothing touched; then the lid shut with the Mac held awake, and the rule Pause once more.
    ASSERT_EQ(installed.quorvello({"rule", "Editor", "leave"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(measure());
    ASSERT_TRUE(eventually([&] { return screen.find("label", nothing).has_value(); }));
    ASSERT_EQ(installed.quorvello({"hold", "--for", "1h", "--reason", "build"}).status, 0);
    installed.control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); }));
    ASSERT_EQ(installed.quorvello({"rule", "Editor", "pause"}).status, 0);
    EXPECT_TRUE(eventually([&] { return testing::InstalledApp::stopped(editor); })) << "the session pauses it";
    EXPECT_TRUE(eventually([&] { return !label(" · 1 paused · ").empty() && !screen.find("label", nothing); }))
        << "lid shut: " << label("paused");
    testing::keepArtifact(screen.screenshot(), "e2e/apps-closed-paused");

    // The lid open, a measurement under the rule Pause stands until the rule changes, also while an app that Max
    // Battery pauses starts and quits.
    installed.control({"lid", "open"});
    ASSERT_TRUE(eventually([&] { return !testing::InstalledApp::stopped(editor); }));
    ASSERT_EQ(installed.quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(measure());
    ASSERT_TRUE(eventually([&] { return label("Measured ").ends_with("%)"); })) << label("Measured ");
    const std::string result = label("Measured ");
    // Its power estimated from the share of a core it keeps busy.
    const pid_t browser = installed.openApp(testing::busyProgram(), "Browser", launched);
    ASSERT_TRUE(screen.waitFor("label", "Browser")) << "another app joins the plan";
    EXPECT_TRUE(eventually([&] { return !label(" · 2 paused · ").empty(); })) << label("paused");
    EXPECT_EQ(label("Measured "), result);
    ::kill(browser, SIGKILL);
    ASSERT_TRUE(eventually([&] { return !screen.find("label", "Browser"); })) << "and leaves it";
    EXPECT_EQ(label("Measured "), result);
    testing::keepArtifact(screen.screenshot(), "e2e/apps-measured-apps-came-and-went");
    ASSERT_EQ(installed.quorvello({"rule", "Editor", "slow"}).status, 0);
    EXPECT_TRUE(eventually([&] { return label("Measured ").empty(); }));
    testing::keepArtifact(screen.screenshot(), "e2e/apps-measured-then-slowed");
}

} // namespace
} // namespace quorvello
