#include "BenchSupport.h"
#include "core/VirtualLoop.h"
#include "platform/AppLock.h"
#include "platform/ConfigWatcher.h"
#include "platform/SettingsStore.h"
#include "platform/Heartbeat.h"
#include "platform/StateFiles.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using bench::BenchHome;

// The heartbeat of every tick.
void beat(benchmark::State& state)
{
    BenchHome home;
    Heartbeat::Beater heart;
    for (auto _ : state)
        heart.beat();
}
BENCHMARK(beat)->Unit(benchmark::kMicrosecond);

// The watchdog's alive test of a running app: found by its start time, and (argument 1) by its lock, as where it
// counts from another boot time than the asker.
void aliveTest(benchmark::State& state)
{
    BenchHome home;
    const UniqueFd lock = AppLock::take();
    Heartbeat::Beater().beat();
    if (state.range(0) == 1) {
        const std::string beat = StateFiles::read(Heartbeat::file()).value_or("");
        StateFiles::writeAtomically(beat.substr(0, beat.rfind(' ')) + " 1", Heartbeat::file());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Heartbeat::appIsAlive());
    if (!Heartbeat::appIsAlive())
        state.SkipWithError("the app was not found alive");
}
BENCHMARK(aliveTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the config-file watcher costs for a change of another file of the state folder (the heartbeat, every
// tick): one batch of notices read, none of them for it.
void watchOtherChange(benchmark::State& state)
{
    BenchHome home;
    VirtualLoop loop;
    ConfigWatcher watcher(loop, [] {});
    watcher.start();
    const auto alive = StateFiles::file("alive");
    for (auto _ : state) {
        StateFiles::touch(alive);
        loop.runReady();
    }
}
BENCHMARK(watchOtherChange)->Unit(benchmark::kMicrosecond);

// What the look at config.json before every request costs when nothing was edited: the file as the app last wrote it.
void lookAtUnchangedSettings(benchmark::State& state)
{
    BenchHome home;
    VirtualLoop loop;
    ChangeNotice changes(loop);
    SettingsStore store(loop, changes, [] {});
    const Config settings = store.load();
    store.settle(settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.takeInEdit(settings));
}
BENCHMARK(lookAtUnchangedSettings)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
