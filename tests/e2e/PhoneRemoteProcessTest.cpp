// The installed app driven from a phone: the test phone (tests/remote/phone, its own crypto) sends commands through
// a relay of the test's own, and the app runs them, refuses what it must, and answers on the phone's reply topic.
#include "InstalledApp.h"

#include "core/Files.h"
#include "core/Text.h"
#include "platform/Config.h"
#include "platform/StateFiles.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteSettings.h"
#include "support/Eventually.h"
#include "support/NtfyStandIn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::NtfyStandIn;
using testing::readText;
using testing::runProgram;

const std::string tooOld = "too old or from the future (check the phone's clock)";

struct Phone {
    PairedPhone paired;
    RemoteCrypto::Topics topics;
    std::string link;
};

Phone makePhone(const std::string& id, const std::string& relay)
{
    const PairedPhone paired{id, "New phone", *RemoteCrypto::newKey(), 1'700'000'000, std::nullopt};
    RemoteSettings settings;
    settings.server = relay;
    return {paired, RemoteCrypto::topics(*paired.keyData()), *settings.pairingLink(paired)};
}

void writeRecord(const std::vector<Phone>& phones, const std::string& relay)
{
    RemoteSettings settings;
    settings.enabled = true;
    settings.server = relay;
    for (const Phone& phone : phones)
        settings.phones.push_back(phone.paired);
    ASSERT_TRUE(settings.save(std::chrono::system_clock::now()));
}

// The test phone sends a command and waits for the reply that carries its id: {"envelope", "reply" or null}.
// Values that may begin with "-" are given as "--name=value".
Json send(const Phone& phone, const std::string& cmd, std::vector<std::string> options = {})
{
    std::vector<std::string> argv = {QUORVELLO_NODE, QUORVELLO_PHONE_CLI, "send", phone.link, cmd};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto result = runProgram(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    return JsonText::parse(result.out).value_or(Json());
}

Mode storedMode()
{
    const auto config = Config::decode(readText(Config::file()));
    return config ? config->mode : Mode::off;
}

// The replies the app published for the phone, opened with its key, in order.
std::vector<Json> repliesTo(const NtfyStandIn& relay, const Phone& phone)
{
    std::vector<Json> replies;
    for (const auto& request : relay.requests())
        if (request.method == "POST" && request.url == "/" + phone.topics.reply)
            if (auto text = RemoteCrypto::open(*phone.paired.keyData(), phone.topics.reply, request.body))
                replies.push_back(Json::parse(*text));
    return replies;
}

// The app's subscriptions to the command topics. The HTTP client sends a request again at once when a connection
// it reused dies before any answer: such a repeat counts as one with the request before it.
std::vector<NtfyStandIn::Request> subscriptions(const NtfyStandIn& relay)
{
    std::vector<NtfyStandIn::Request> found;
    for (auto& request : relay.requests())
        if (request.method == "GET" && request.url.find(',') != std::string::npos
            && (found.empty() || request.at - found.back().at > 200))
            found.push_back(std::move(request));
    return found;
}

// Every file under the folder that holds the text.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& text)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        if (entry.is_regular_file() && readText(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path());
    return found;
}

class PhoneRemoteProcess : public ::testing::Test, protected testing::InstalledApp {
protected:
    testing::TempDir output{"quorvello-stderr"};
};

TEST_F(PhoneRemoteProcess, APairedPhoneRunsCommandsAndNothingElseDoes)
{
    const NtfyStandIn relay({.keepalive = 20s});
    const Phone a = makePhone("0000000a", relay.url());
    const Phone b = makePhone("0000000b", relay.url());
    writeRecord({a, b}, relay.url());
    const auto errors = output / "stderr";
    auto app = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", R"(exec "$0" 2>"$1")", executable(), errors.string()});
    ASSERT_TRUE(becomesActive(app->pid(), 1min)) << readText(errors);
    ASSERT_TRUE(eventually([&] { return subscriptions(relay).size() == 1; }));
    EXPECT_EQ(subscriptions(relay)[0].url, "/" + a.topics.cmd + "," + b.topics.cmd + "/json");

    // Accepted: run, answered with the snapshot, and the phone's name kept.
    const Json on = send(a, "mode", {"--args", R"({"mode":"on"})", "--id", "on-1", "--dev", "Test Phone"});
    ASSERT_TRUE(on["reply"].is_object()) << on;
    EXPECT_EQ(on["reply"]["ok"], true);
    EXPECT_EQ(on["reply"]["re"], "on-1");
    EXPECT_TRUE(on["reply"].contains("panel"));
    EXPECT_EQ(storedMode(), Mode::on);
    const RemoteSettings stored = RemoteSettings::load(std::chrono::system_clock::now());
    EXPECT_EQ(stored.phones.at(0).name, "Test Phone");
    struct stat info{};
    ASSERT_EQ(::stat(RemoteSettings::file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A replay is refused once the mode changed meanwhile.
    ASSERT_EQ(cli({"off"}).status, 0);
    const Json replay = send(a, "mode", {"--envelope=" + on["envelope"].get<std::string>(), "--id", "on-1"});
    ASSERT_TRUE(replay["reply"].is_object()) << replay;
    EXPECT_EQ(replay["reply"]["error"], "already handled");
    EXPECT_EQ(storedMode(), Mode::off);

    // Envelopes that do not open for the topic they came on get no reply and change nothing.
    const std::vector<std::vector<std::string>> forged = {
        {"--args", R"({"mode":"on"})", "--flip", "--wait-ms", "3000"},
        {"--args", R"({"mode":"on"})", "--key=" + b.paired.key, "--seal-topic", b.topics.cmd, "--wait-ms", "3000"},
        {"--args", R"({"mode":"on"})", "--seal-topic", a.topics.reply, "--wait-ms", "3000"},
    };
    std::vector<std::future<Json>> sent;
    for (const auto& options : forged)
        sent.push_back(std::async(std::launch::async, [&, options] { return send(a, "mode", options); }));
    for (auto& reply : sent)
        EXPECT_EQ(reply.get()["reply"], Json()) << "no reply to a forged envelope";
    EXPECT_EQ(storedMode(), Mode::off);

    // The phone's clock 400 s behind: refused with the clock's text; the relay's time 400 s old: dropped.
    EXPECT_EQ(send(a, "mode", {"--args", R"({"mode":"on"})", "--skew=-400"})["reply"]["error"], tooOld);
    relay.setStreamKnobs(R"({"timeOffset": -400})");
    EXPECT_EQ(send(a, "mode", {"--args", R"({"mode":"on"})", "--wait-ms", "3000"})["reply"], Json());
    relay.setStreamKnobs(R"({"timeOffset": 0})");
    EXPECT_EQ(storedMode(), Mode::off);
    EXPECT_EQ(send(a, "status")["reply"]["error"], "status isn't allowed from the phone");

    // After the Mac slept and woke, the stream is opened afresh from the cursor.
    const std::size_t before = subscriptions(relay).size();
    ASSERT_EQ(machine.control({"sleep"}).code, 0);
    ASSERT_EQ(machine.control({"wake"}).code, 0);
    ASSERT_TRUE(eventually([&] { return subscriptions(relay).size() > before; }));
    EXPECT_NE(subscriptions(relay).back().url.find("/json?since="), std::string::npos);

    // The relay refuses for a while: the app retries after 5 s, then 10 s, and runs what was sent meanwhile once.
    // The refusal ends halfway between the two retries, so that a slow machine cannot move either across it.
    const std::size_t open = subscriptions(relay).size();
    const long long resetMs = relay.resetStreams(R"({"refuseMs": 10000})");
    send(a, "mode", {"--args", R"({"mode":"auto"})", "--id", "meanwhile", "--wait-ms", "0"});
    // What reached the relay since the reset, for a failure to show.
    const auto since = [&] {
        std::string seen;
        for (const auto& request : relay.requests())
            if (request.at >= resetMs)
                seen += "\n" + std::to_string(request.at - resetMs) + " ms: " + request.method + " " + request.url;
        return seen;
    };
    ASSERT_TRUE(eventually([&] { return subscriptions(relay).size() >= open + 2; }, 30s)) << since();
    const auto attempts = subscriptions(relay);
    // A timer never runs early; a busy machine may run it late, though never by as much as the next step.
    const auto afterItsStep = [](long long waited, long long step) {
        return waited > step - 500 && waited < step * 3 / 2 + 500;
    };
    EXPECT_PRED2(afterItsStep, attempts[open].at - resetMs, 5000) << "the first retry" << since();
    EXPECT_PRED2(afterItsStep, attempts[open + 1].at - attempts[open].at, 10000)
        << "the second, after the refused one" << since();
    ASSERT_TRUE(eventually([] { return storedMode() == Mode::auto_; }));
    std::vector<Json> meanwhile;
    ASSERT_TRUE(eventually([&] {
        meanwhile.clear();
        for (const Json& reply : repliesTo(relay, a))
            if (reply["re"] == "meanwhile")
                meanwhile.push_back(reply);
        return !meanwhile.empty();
    }));
    EXPECT_EQ(meanwhile[0]["ok"], true);
    for (std::size_t i = 1; i < meanwhile.size(); ++i)
        EXPECT_EQ(meanwhile[i]["error"], "already handled");

    // The key is in remote.json alone, and never on the app's standard error.
    app->kill();
    for (const Phone& phone : {a, b}) {
        EXPECT_EQ(filesHolding(home.path(), phone.paired.key), std::vector<fs::path>{RemoteSettings::file()});
        EXPECT_EQ(filesHolding(machine.root(), phone.paired.key), std::vector<fs::path>{});
        EXPECT_EQ(readText(errors).find(phone.paired.key), std::string::npos);
    }

    // A relay whose certificate no authority signed is never sent a request.
    const NtfyStandIn selfSigned({.selfSignedTls = true});
    writeRecord({a}, selfSigned.url());
    const auto again = startActive();
    EXPECT_TRUE(eventually([&] { return selfSigned.tlsErrors() >= 1; }));
    EXPECT_TRUE(selfSigned.requests().empty());
}

// A mode that cannot be saved (a folder stands where config.json's temporary file goes) is in force at once, and the
// phone's reply is a success whose snapshot warns of it, until a tick saves it.
TEST_F(PhoneRemoteProcess, AModeThatCannotBeSavedIsInForceAndThePhonesReplyWarnsOfIt)
{
    const NtfyStandIn relay({.keepalive = 20s});
    const Phone phone = makePhone("0000000a", relay.url());
    writeRecord({phone}, relay.url());
    const auto app = startActive();
    ASSERT_TRUE(eventually([&] {
        const auto requests = relay.requests();
        return std::ranges::any_of(requests, [&](const auto& request) {
            return request.method == "GET" && request.url == "/" + phone.topics.cmd + "/json";
        });
    })) << "listening";
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(activePid()));
    fs::create_directory(inTheWay);

    const Json off = send(phone, "mode", {"--args", R"({"mode":"off"})"});
    ASSERT_TRUE(off["reply"].is_object()) << off;
    EXPECT_EQ(off["reply"]["ok"], true);
    EXPECT_EQ(off["reply"]["panel"]["mode"], "off");
    EXPECT_EQ(off["reply"]["panel"]["warnings"],
              Json::array({"Couldn't save the settings: " + inTheWay.string()
                           + ": Is a directory. The change holds until Quorvello quits."}));
    EXPECT_EQ(storedMode(), Mode::auto_);

    fs::remove(inTheWay);
    EXPECT_TRUE(withinTicks(1, [] { return storedMode() == Mode::off; }));
}

} // namespace
} // namespace quorvello
