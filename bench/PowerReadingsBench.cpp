#include "BenchSupport.h"
#include "platform/Battery.h"
#include "platform/NetWatch.h"
#include "platform/PowerSensor.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using bench::BenchMachine;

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
