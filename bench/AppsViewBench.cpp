// One redraw of the Apps tab after an engine change, offscreen: 60 other apps (all of them listed), 20 agent
// sessions and 5 holds, on recording services, so that what is measured is the tab's own work: reading what it
// shows, bringing its rows up to date in place, laying them out and painting them.
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "menubar/AppsView.h"
#include "menubar/RecordingServices.h"

#include <QApplication>

#include <memory>

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

void appsViewRedraw(benchmark::State& state)
{
    VirtualLoop loop;
    ScopedHost host({.clock = &loop});
    RecordingServices services(loop);
    for (int i = 0; i < 5; ++i) {
        Hold hold;
        hold.id = "hold" + std::to_string(i);
        hold.reason = "Build " + std::to_string(i);
        hold.until = loop.now() + std::chrono::minutes(30 + i);
        hold.created = loop.now();
        services.holdList.push_back(hold);
    }
    for (int i = 0; i < 20; ++i) {
        AgentSession session;
        session.pid = 1000 + i;
        session.kind.id = i % 2 == 0 ? "claude-code" : "custom:agent" + std::to_string(i);
        session.kind.name = "Agent " + std::to_string(i);
        session.lastActive = loop.now() - std::chrono::seconds(i * 10);
        session.project = "project-" + std::to_string(i);
        services.sessionList.push_back(session);
        services.sleepsInBySession.emplace(session.id(), 120.0);
    }
    for (int i = 0; i < 60; ++i) {
        AppUsage app;
        app.id = "/Applications/App" + std::to_string(i) + ".app";
        app.name = "App " + std::to_string(i);
        app.bundleID = "com.example.app" + std::to_string(i);
        app.watts = 6.0 - i * 0.05;
        services.ownApps.push_back(app);
    }
    services.plan.slowed = 60;
    services.plan.closedWatts = 4.2;

    const auto ui = std::make_shared<UIState>(loop);
    AppsView view(services, *ui, [] {});
    view.setFixedWidth(288);
    view.show();
    QApplication::processEvents();
    // Every listed app has its row: the other apps shown all.
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->text().startsWith("Show ") && button->isVisible())
            button->click();
    QApplication::processEvents();

    int tick = 0;
    for (auto _ : state) {
        // An engine change as a tick brings it: new figures for every app and session.
        ++tick;
        for (AppUsage& app : services.ownApps)
            app.watts += tick % 2 == 0 ? 0.01 : -0.01;
        for (AgentSession& session : services.sessionList)
            session.watts = 0.1 * (tick % 7);
        services.changed();
        loop.advance(0s);
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(view.findChildren<QWidget*>().size());
}
BENCHMARK(appsViewRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
