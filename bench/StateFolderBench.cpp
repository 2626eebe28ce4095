#include "core/VirtualLoop.h"
#include "platform/ConfigWatcher.h"
#include "platform/Heartbeat.h"
#include "platform/StateFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvello {
namespace {

// A temporary HOME, and with it a state folder, while it lives.
class BenchHome {
public:
    BenchHome()
    {
        if (const char* home = std::getenv("HOME"))
            previous_ = home;
        char pattern[] = "/tmp/quorvello-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        ::setenv("HOME", folder_.c_str(), 1);
    }
    ~BenchHome()
    {
        if (previous_)
            ::setenv("HOME", previous_->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
    std::optional<std::string> previous_;
};

// The heartbeat of every tick.
void beat(benchmark::State& state)
{
    BenchHome home;
    for (auto _ : state)
        Heartbeat::beat();
}
BENCHMARK(beat)->Unit(benchmark::kMicrosecond);

// What the config-folder watcher does for a change of another file of the state folder (the heartbeat, every
// tick): one batch of events and one look at config.json.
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

} // namespace
} // namespace quorvello
