#include "core/Files.h"
#include "remote/RemoteCrypto.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

struct Phone {
    RemoteCrypto::Key key = *RemoteCrypto::keyFromText(*RemoteCrypto::newKey());
    RemoteCrypto::Topics topics = RemoteCrypto::topics(key);
};

// Every relay message is opened: a command of the largest size the relay carries as a message.
void openValid4KiB(benchmark::State& state)
{
    const Phone phone;
    const auto envelope = *RemoteCrypto::seal(phone.key, phone.topics.cmd, std::string(4'096 - 28, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteCrypto::open(phone.key, phone.topics.cmd, envelope));
}
BENCHMARK(openValid4KiB)->Unit(benchmark::kMicrosecond);

// The most work a forger can cause: the largest envelope that is decrypted, failing authentication.
void openForged64KiB(benchmark::State& state)
{
    const Phone phone;
    const auto envelope = RemoteCrypto::b64encode(std::string(65'536, '\x5a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteCrypto::open(phone.key, phone.topics.cmd, envelope));
}
BENCHMARK(openForged64KiB)->Unit(benchmark::kMicrosecond);

// Every command's reply: a snapshot that needs several trimming steps.
void phoneReplyWorstCase(benchmark::State& state)
{
    const Json panel = Json::parse(*Files::read(QUORVELLO_WORST_CASE_PANEL));
    const Json reply = {{"ok", true}};
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteCrypto::phoneReply(reply, panel, "mode"));
}
BENCHMARK(phoneReplyWorstCase)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
