/*
 * Checks the texts the engine makes for its user: the status line, the menu bar title, the reasons
 * for staying awake and for stopping, and the receipt of a lid-closed period. Each test walks a
 * table. Most build a fresh passive engine per row, let the row's change set its fields directly
 * and compare the text; the receipt test shares one engine and varies the Receipt instead. The
 * loop is never advanced, so times worked out while a table is built still fit the engine's
 * present, 12:00 UTC.
 */
#include "engine/EngineTest.h"

#include <functional>

namespace quorvello {
namespace {

using testing::EngineTest;
using testing::onBattery;
using testing::withMode;

using namespace std::chrono_literals;

using Change = std::function<void(Engine&)>;

struct TextCase {
    const char* what;
    Change change;
    std::string text;
};

// The default idle draw matters to the running-command cases: their 0.01 W lies below 0.02 W and
// their 3 W above it.
AgentKind kind(const std::string& id, const std::string& name, double idleWatts = 0.02)
{
    AgentKind kind;
    kind.id = id;
    kind.name = name;
    kind.idleWatts = idleWatts;
    return kind;
}

AgentSession session(AgentKind kind, Time lastActive)
{
    AgentSession session;
    session.pid = 4242;
    session.kind = std::move(kind);
    session.lastActive = lastActive;
    return session;
}

// Turns an edit of the settings into a Change. The edit is captured by copy, because the result
// outlives this call and runs only when its row is reached.
Change settings(const std::function<void(Config&)>& edit)
{
    return [edit](Engine& engine) { engine.config.modify(edit); };
}

TEST_F(EngineTest, TheStatusLineSaysWhatKeepsTheMacAwake)
{
    // The end is stored in unix seconds. From 12:00, 90 minutes give 13:30 with 1 h 30 min left;
    // an end 30 seconds ago gives 11:59, and the time left still reads 1 min instead of zero or
    // less.
    auto alwaysUntil = [this](Duration left) {
        return settings([this, left](Config& c) {
            c.mode = Mode::on;
            c.alwaysUntil = unixSeconds(now() + left);
        });
    };
    // Sets the fields of a hold by hand, with no real hold behind them, so that a mode can be
    // paired with a reason or with none.
    auto heldFor = [](Mode mode, std::optional<std::string> reason) {
        return [mode, reason](Engine& e) {
            e.config = withMode(mode);
            e.holding = true;
            e.holdReason = reason;
        };
    };
    // The rows also show which state wins: a missing setup hides both a block and a hold. In auto_
    // the stays-awake text needs holding and a reason together; with either one missing, the line
    // says that nothing is running.
    const std::vector<TextCase> cases = {
        {"setup not ready, whatever else", [](Engine& e) {
             e.setupReady = false;
             e.blockedReason = "Too hot";
             e.holding = true;
         },
         "Needs a one-time setup"},
        {"a safety block", [](Engine& e) { e.blockedReason = "Battery at 15%"; }, "Battery at 15%, sleeps when closed"},
        {"a safety block with the lid shut", [](Engine& e) {
             e.blockedReason = "Too hot";
             e.lidClosed = true;
         },
         "Too hot, going to sleep"},
        {"off", [](Engine& e) { e.config = withMode(Mode::off); }, "Sleeps normally"},
        {"off with a hold", heldFor(Mode::off, "Build"), "Build · stays awake closed"},
        {"when busy with work", heldFor(Mode::auto_, "Codex is working"), "Codex is working · stays awake closed"},
        {"when busy, holding without a reason", heldFor(Mode::auto_, std::nullopt),
         "Nothing running · sleeps when closed"},
        {"when busy, a reason but not holding", [](Engine& e) { e.holdReason = "Build"; },
         "Nothing running · sleeps when closed"},
        {"snoozed", [](Engine& e) { e.snoozed = true; }, "Sleeping until the lid opens"},
        {"always", heldFor(Mode::on, "Build"), "Awake until you turn it off"},
        {"always for 90 minutes", alwaysUntil(90min), "Awake until 13:30 · 1 h 30 min left"},
        {"always, its end just passed", alwaysUntil(-30s), "Awake until 11:59 · 1 min left"},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        c.change(*engine);
        EXPECT_EQ(engine->statusLine(), c.text) << c.what;
    }
}

TEST_F(EngineTest, TheMenuBarTitleShowsTheChosenFigure)
{
    auto showing = [](MenuBarText text, Change also = [](Engine&) {}) {
        return [text, also](Engine& e) {
            e.config.modify([text](Config& c) { c.menuBarText = text; });
            also(e);
        };
    };
    auto charging = [](Engine& e) {
        BatteryReading reading = onBattery(50);
        reading.onAC = reading.charging = true;
        reading.watts = 0;
        e.battery = reading;
    };
    // On the charger but not charging, and still drawing 0.5 W. The default floor of 15 % leaves
    // 35 % of 70 Wh, which is 24.5 Wh and lasts 49 hours.
    auto onChargerDrawing = [](Engine& e) {
        BatteryReading reading = onBattery(50);
        reading.onAC = true;
        reading.watts = 0.5;
        e.battery = reading;
    };
    // 50 % above a floor of 20 % of 70 Wh are 21 Wh: the learned lid-closed draw gives the hours.
    auto lasting = [](double hours) {
        return [hours](Engine& e) {
            // The reading's own 0.2 W would make 21 Wh last 105 hours, so 5h shows that the
            // learned draw of 21 / 5 = 4.2 W was used. For 0.6 hours that draw is 35 W, shown as
            // 36m.
            BatteryReading idle = onBattery(50);
            idle.watts = 0.2;
            e.battery = idle;
            e.config.modify([](Config& c) { c.batteryFloor = 20; });
            e.closedDraw = 21 / hours;
        };
    };
    auto timedFor = [this](Duration left) {
        return settings([this, left](Config& c) {
            c.mode = Mode::on;
            c.alwaysUntil = unixSeconds(now() + left);
            c.menuBarText = MenuBarText::timer;
        });
    };
    // Timer minutes are cut, not rounded: 59 seconds read 0:00, and an end already past stays at
    // 0:00 instead of going negative. Watts get one decimal, 12.34 becoming 12.3W, and a draining
    // battery's figure serves when none is set for the whole Mac.
    const std::vector<TextCase> cases = {
        {"nothing", showing(MenuBarText::none, [](Engine& e) { e.battery = onBattery(87); }), ""},
        {"battery", showing(MenuBarText::battery, [](Engine& e) { e.battery = onBattery(87); }), "87%"},
        {"battery, none there", showing(MenuBarText::battery), ""},
        {"watts of the whole Mac", showing(MenuBarText::watts, [](Engine& e) { e.systemWatts = 12.34; }), "12.3W"},
        {"watts of a draining battery", showing(MenuBarText::watts, [](Engine& e) { e.battery = onBattery(50); }),
         "8.0W"},
        {"watts while charging", showing(MenuBarText::watts, charging), ""},
        {"time left while charging", showing(MenuBarText::timeLeft, charging), "∞"},
        {"time left, the charger not covering the load", showing(MenuBarText::timeLeft, onChargerDrawing), "49h"},
        {"time left in hours", showing(MenuBarText::timeLeft, lasting(5)), "5h"},
        {"time left below an hour", showing(MenuBarText::timeLeft, lasting(0.6)), "36m"},
        {"time left without a battery", showing(MenuBarText::timeLeft), ""},
        {"timer with 59 seconds left", timedFor(59s), "0:00"},
        {"timer with 61 minutes left", timedFor(61min), "1:01"},
        {"timer with 65 minutes left", timedFor(65min), "1:05"},
        {"timer past its end", timedFor(-5min), "0:00"},
        {"timer in when busy", showing(MenuBarText::timer), ""},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        c.change(*engine);
        EXPECT_EQ(engine->menuBarTitle(), c.text) << c.what;
    }
}

TEST_F(EngineTest, TheWorkReasonNamesTheActiveAgentOrTheQuietTimeAfterIt)
{
    const AgentKind codex = kind("codex", "Codex");
    // Replaces the engine's sessions with this one. The edit changes the closure's own copy, which
    // is why the inner lambda is mutable.
    auto with = [](AgentSession s, const std::function<void(AgentSession&)>& edit = {}) {
        return [s, edit](Engine& e) mutable {
            if (edit)
                edit(s);
            e.sessions = {s};
        };
    };
    auto quietAfterWork = [](bool sleepWhenDone, int quietMinutes) {
        return [=](Config& c) {
            c.sleepWhenDone = sleepWhenDone;
            c.quietMinutes = quietMinutes;
        };
    };
    auto then = [](Change first, Change second) {
        return [=](Engine& e) {
            first(e);
            second(e);
        };
    };
    const Time justNow = now() - 5s;
    // The minutes to sleep are what remains of the quiet time, rounded up: with 5 quiet minutes,
    // 200 s of idling leave 100 s, shown as 2 min. At exactly 5 minutes the reason is gone. A
    // session active 5 s ago is at work, while one waiting since 25 s ago is already "still
    // waiting". The number of instances appears for waiting or open sessions, not for working
    // ones.
    const std::vector<TextCase> cases = {
        {"an agent at work", with(session(codex, justNow)), "Codex is working"},
        {"two of them", with(session(codex, justNow), [](auto& s) { s.instances = 2; }), "Codex is working"},
        {"waiting for the person", with(session(codex, justNow), [](auto& s) {
             s.instances = 2;
             s.state = AgentState::waiting;
         }),
         "Codex ×2 is waiting for you"},
        {"running a quiet command", with(session(codex, justNow), [](auto& s) {
             s.toolRunning = true;
             s.watts = 0.01;
         }),
         "Codex is running a command"},
        {"running a busy command", with(session(codex, justNow), [](auto& s) {
             s.toolRunning = true;
             s.watts = 3;
         }),
         "Codex is working"},
        {"a watched app", with(session(kind("app:/Applications/Foo.app", "Foo"), justNow)), "Foo is busy"},
        {"a requester", with(session(kind("request:ffmpeg", "ffmpeg"), justNow)), "ffmpeg asked to stay awake"},
        {"still waiting after 25 s", with(session(codex, now() - 25s), [](auto& s) { s.state = AgentState::waiting; }),
         "Codex is still waiting · sleeps in 5 min"},
        {"finished", with(session(codex, now() - 200s), [](auto& s) { s.state = AgentState::finished; }),
         "Codex finished · sleeps in 2 min"},
        {"idle for 50 s with 1 quiet minute", then(settings(quietAfterWork(true, 1)), with(session(codex, now() - 50s))),
         "Codex went idle · sleeps in 1 min"},
        {"quiet for hours without sleep when done",
         then(settings(quietAfterWork(false, 5)), with(session(codex, now() - 5h), [](auto& s) { s.instances = 3; })),
         "Codex ×3 is open"},
        {"past the quiet time", with(session(codex, now() - 301s)), ""},
        {"the Claude app when it does not count",
         then(settings([](Config& c) { c.countClaudeApp = false; }), with(session(AgentKind::claudeApp(), justNow))),
         ""},
        {"the Claude app", with(session(AgentKind::claudeApp(), justNow)), "Claude app is working"},
        {"a kind only tracked",
         then(settings([](Config& c) { c.trackOnly = {"codex"}; }), with(session(codex, justNow))), ""},
        {"stopped a minute ago",
         [this](Engine& e) { e.lastWork = Engine::AgentSighting{now() - 60s, "Codex"}; },
         "Codex stopped · sleeps in 4 min"},
        {"stopped before the quiet time",
         [this](Engine& e) { e.lastWork = Engine::AgentSighting{now() - 5min, "Codex"}; }, ""},
        {"last seen without sleep when done",
         then(settings(quietAfterWork(false, 5)),
              [this](Engine& e) {
                  // Both sightings are set to show which one counts: without sleep when done it is
                  // lastSeen. Of five quiet minutes 210 s would remain after 90 s, or 4 min, so
                  // the expected 1 min means that a shorter wait applies here.
                  e.lastWork = Engine::AgentSighting{now() - 10s, "Codex"};
                  e.lastSeen = Engine::AgentSighting{now() - 90s, "Amp"};
              }),
         "Amp stopped · sleeps in 1 min"},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        c.change(*engine);
        EXPECT_EQ(engine->workReason().value_or(""), c.text) << c.what;
    }
}

TEST_F(EngineTest, TheEndReasonSaysWhyKeepingAwakeStopped)
{
    // The last row leaves the engine as deciding() made it: the general text is what remains when
    // no cause is set.
    const std::vector<TextCase> cases = {
        {"turned off", [](Engine& e) { e.config = withMode(Mode::off); }, "Turned off"},
        {"put to sleep", [](Engine& e) { e.snoozed = true; }, "Put to sleep"},
        {"an agent finished", [this](Engine& e) { e.lastWork = Engine::AgentSighting{now(), "Codex"}; },
         "Codex finished"},
        {"nothing", [](Engine&) {}, "Nothing left to wait for"},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        c.change(*engine);
        EXPECT_EQ(engine->endReason(), c.text) << c.what;
    }
}

TEST_F(EngineTest, TheReceiptLineSumsUpALidClosedPeriod)
{
    struct Case {
        const char* what;
        std::function<void(Receipt&)> edit;
        std::string line;
    };
    const Time closed = now() - 3h;
    // A period without an end runs to the present. Minutes are cut, so 59 min 59 s read 59 min,
    // but 30 s still read 1 min. The battery part is left out when the charge rose, and the
    // offline part below one minute; 7259 s offline read 120 min.
    const std::vector<Case> cases = {
        {"closed 30 s, still closed", [this](Receipt& r) { r.closedAt = now() - 30s; }, "Stayed awake 1 min"},
        {"125 minutes ending in sleep, nothing used",
         [&](Receipt& r) {
             // The sleep itself ends the period, though it was requested a minute earlier and the
             // lid opened 45 minutes later: 125 minutes, not 124 or 170.
             r.sleptAt = closed + 125min;
             r.sleepRequestedAt = closed + 124min;
             r.openedAt = closed + 170min;
             r.startPercent = r.endPercent = 80;
         },
         "Ran 2 h 5 min, then slept · used 0%"},
        {"asked to sleep after two hours", [&](Receipt& r) { r.sleepRequestedAt = closed + 120min; },
         "Ran 2 h 0 min, then asked it to sleep"},
        {"the charger raised the battery",
         [&](Receipt& r) {
             r.openedAt = closed + 59min + 59s;
             r.startPercent = 40;
             r.endPercent = 60;
         },
         "Stayed awake 59 min"},
        {"offline for a while",
         [&](Receipt& r) {
             r.openedAt = closed + 3h;
             r.startPercent = 90;
             r.endPercent = 71;
             r.offlineSeconds = 7259;
         },
         "Stayed awake 3 h 0 min · used 19% · no internet for 120 min"},
        {"offline less than a minute",
         [&](Receipt& r) {
             r.openedAt = closed + 10min;
             r.offlineSeconds = 59.9;
         },
         "Stayed awake 10 min"},
    };
    auto engine = deciding();
    for (const auto& c : cases) {
        Receipt r;
        // Set before the edit so that a row can replace it, as the first one does with a lid
        // closed 30 seconds ago.
        r.closedAt = closed;
        c.edit(r);
        EXPECT_EQ(engine->receiptLine(r), c.line) << c.what;
    }
}

} // namespace
} // namespace quorvello
