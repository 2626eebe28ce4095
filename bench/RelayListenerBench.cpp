#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "host/Host.h"
#include "remote/RelayListener.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// A phone remote that is never asked anything: a forged message stops before the guard.
struct Silent final : RelayListener::Owner {
    RemoteGuard guard;
    void showStatus(const std::string&) override {}
    RemoteGuard& guardian() override { return guard; }
    void noteSeen(const std::string&, const std::optional<std::string>&) override {}
    void execute(const std::string&, Json, std::function<void(Json)>) override {}
};

// Every line a relay sends is read: a forged command message of the largest size the relay carries, on a paired
// phone's topic, moving the cursor on disk and failing authentication.
void forgedMessageLine(benchmark::State& state)
{
    const testing::TempHome home;
    VirtualLoop loop;
    FakeUrlSession http;
    const ScopedHost host({.urlSession = &http});
    Silent owner;
    const RemoteCrypto::Key key = *RemoteCrypto::keyFromText(*RemoteCrypto::newKey());
    const RemoteCrypto::Topics topics = RemoteCrypto::topics(key);
    const auto listener = RelayListener::start(owner, loop, loop, "http://relay.test", {{"0000000a", key, topics}});
    const std::string envelope = RemoteCrypto::b64encode(std::string(4'096 - 28, '\x5a'));
    const std::string line = Json{{"id", "m"}, {"time", 1'700'000'000}, {"event", "message"}, {"topic", topics.cmd},
                                  {"message", envelope}}.dump();
    for (auto _ : state)
        listener->handleLine(line, [] {});
}
BENCHMARK(forgedMessageLine)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
