#include "machine/Machine.h"
#include "platform/Battery.h"
#include "platform/NetWatch.h"
#include "platform/PowerSensor.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace quorvello {
namespace {

// A fresh emulated machine in a temporary folder, named by QUORVELLO_ROOT while it lives.
class BenchMachine {
public:
    BenchMachine()
    {
        char pattern[] = "/tmp/quorvello-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        Machine(root_).write(MachineState::fresh());
        ::setenv("QUORVELLO_ROOT", root_.c_str(), 1);
    }
    ~BenchMachine()
    {
        ::unsetenv("QUORVELLO_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

// The lid check of every tick.
void readLidClosed(benchmark::State& state)
{
    BenchMachine machine;
    for (auto _ : state)
        benchmark::DoNotOptimize(Registry::lidClosed());
}
BENCHMARK(readLidClosed)->Unit(benchmark::kMicrosecond);

// The battery reading and whole-machine power sample of every fifth tick.
void readBatteryAndPower(benchmark::State& state)
{
    BenchMachine machine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Battery::read());
        benchmark::DoNotOptimize(PowerSensor::sample());
    }
}
BENCHMARK(readBatteryAndPower)->Unit(benchmark::kMicrosecond);

// The hotspot check of every fifth tick.
void checkHotspot(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NetWatch::inIPhoneHotspotRange());
}
BENCHMARK(checkHotspot)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
