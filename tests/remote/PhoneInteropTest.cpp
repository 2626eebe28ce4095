// The Mac's side of the relay protocol against the test phone, which shares no code with it.
#include "remote/RemoteCrypto.h"
#include "remote/RemoteSettings.h"

#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::runProgram;

// Runs the phone's command-line program under Node. Both paths go in front of the arguments, so
// callers pass only the subcommand and what it works on.
testing::ProgramResult phone(std::vector<std::string> args, const std::string& input = "")
{
    args.insert(args.begin(), {QUORVELLO_NODE, QUORVELLO_PHONE_CLI});
    return runProgram(args, input);
}

class PhoneInterop : public ::testing::Test {
protected:
    // Each test gets a new key. The three members are built from one another, so they must stay in
    // this order.
    std::string keyText = *RemoteCrypto::newKey();
    RemoteCrypto::Key key = *RemoteCrypto::keyFromText(keyText);
    RemoteCrypto::Topics topics = RemoteCrypto::topics(key);
};

TEST_F(PhoneInterop, BothEndsDeriveTheSameTopics)
{
    const auto result = phone({"topics", keyText});
    ASSERT_EQ(result.status, 0) << result.err;
    // Compared as parsed JSON, so spacing and the order of keys don't matter.
    EXPECT_EQ(Json::parse(result.out), Json({{"cmd", topics.cmd}, {"reply", topics.reply}}));
}

TEST_F(PhoneInterop, EachEndOpensWhatTheOtherSealed)
{
    // The second text has an accent, Japanese and an emoji, so both ends must treat the text as
    // the same UTF-8 bytes.
    for (const std::string text : {R"({"n":"7","cmd":"panel","args":{},"t":1700000000})",
                                    R"({"ok":true,"re":"7","panel":{"host":"Zoë's Mac · 東京 🙂"}})"}) {
        const auto fromMac = phone({"open", keyText, topics.reply, *RemoteCrypto::seal(key, topics.reply, text)});
        EXPECT_EQ(fromMac.status, 0) << fromMac.err;
        EXPECT_EQ(fromMac.out, text);

        const auto sealed = phone({"seal", keyText, topics.cmd}, text);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        EXPECT_EQ(RemoteCrypto::open(key, topics.cmd, sealed.out), text);
        // The topic is bound into the envelope: the right key with the other topic opens nothing.
        EXPECT_EQ(RemoteCrypto::open(key, topics.reply, sealed.out), std::nullopt);
    }
}

TEST_F(PhoneInterop, ThePhoneRefusesAnEnvelopeForTheOtherTopic)
{
    // The same binding seen from the phone: sealed for the reply topic but opened as a command. It
    // must fail by its exit status and print none of the text.
    const auto result = phone({"open", keyText, topics.cmd, *RemoteCrypto::seal(key, topics.reply, "{}")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

TEST_F(PhoneInterop, ThePhoneReadsKeyAndServerFromAPairingLink)
{
    const PairedPhone paired{"0a1b2c3d", "New phone", keyText, 1.7e9, std::nullopt};
    // An address with a port, one with an accented host and a path, and the default.
    const std::string servers[] = {"http://127.0.0.1:8080", "https://relé.example/ntfy",
                                   RemoteSettings::defaultServer()};
    for (const std::string& server : servers) {
        RemoteSettings settings;
        settings.server = server;
        const auto result = phone({"link", *settings.pairingLink(paired)});
        ASSERT_EQ(result.status, 0) << result.err;
        const Json link = Json::parse(result.out);
        EXPECT_EQ(link["page"], RemoteSettings::builtInPairingPage);
        EXPECT_EQ(link["key"], keyText);
        // The address must come through the link exactly as it was set, whatever escaping the link
        // needed.
        EXPECT_EQ(link["server"], server);
    }
}

} // namespace
} // namespace quorvello
