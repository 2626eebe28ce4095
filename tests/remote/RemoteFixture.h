#pragma once

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "host/Host.h"
#include "menubar/RecordingServices.h"
#include "remote/RemoteControl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::testing {

// A phone remote on virtual time, with a fake HTTP session whose streams the test opens, feeds and ends, and a
// command runner that records the commands and replies at once or when the test lets it.
struct RemoteFixture : ::testing::Test {
    static constexpr const char* server = "http://relay.test";
    static constexpr const char* ndjson = "application/x-ndjson; charset=utf-8";

    TempHome home;
    VirtualLoop loop{fromUnixSeconds(1'700'000'000)};
    FakeUrlSession http;
    FakeSystemPower power;
    ScopedHost host{{.systemPower = &power, .urlSession = &http}};
    RecordingServices services{loop};

    // The commands run, in order.
    std::vector<std::pair<std::string, Json>> ran;
    // What the runner replies.
    Json commandReply = {{"ok", true}};
    // On: the runner keeps the replies here, and the test answers them.
    bool holdReplies = false;
    std::vector<RemoteControl::Reply> heldReplies;

    std::shared_ptr<RemoteControl> remote;

    // A phone with a fresh key.
    static PairedPhone phone(const std::string& id, const std::string& name = "New phone");
    // Writes remote.json: on, these phones, the test's relay.
    static void pair(const std::vector<PairedPhone>& phones, bool enabled = true, const std::string& relay = server);
    // Makes the phone remote from what is on disk and lets it start.
    void makeRemote();

    double now() const { return unixSeconds(loop.now()); }
    // The last stream asked for.
    FakeUrlSession::Sent& lastStream() { return http.streams.back(); }
    // Answers the last stream: its head, then lines, each ended by "\n", in one piece.
    void accept(int status = 200, const std::string& type = ndjson);
    // Then every reply published meanwhile is taken by the relay.
    void feed(const std::vector<std::string>& lines);
    void answerPublishes();
    void endStream(const std::string& error = "");
    // The seconds until the next stream is asked for (at most 300).
    double secondsUntilNextStream();

    // A message event on the phone's command topic (or `topic`), its command sealed with the phone's key for the
    // command topic (or `sealTopic`).
    static std::string message(const PairedPhone& phone, const Json& command, std::optional<double> time,
                               const std::optional<std::string>& topic = std::nullopt,
                               const std::optional<std::string>& sealTopic = std::nullopt);
    // A command as a phone sends it now, plus `skew` seconds of the phone's clock.
    Json command(const std::string& id, const std::string& cmd, Json args = Json::object(), double skew = 0) const;
    // The replies published on the phone's reply topic, opened, in order.
    std::vector<Json> replies(const PairedPhone& phone) const;
};

} // namespace quorvello::testing
