// Pairing, revoking and switching off the phone remote, and the record of when each phone was last seen.
#include "RemoteFixture.h"

#include "platform/StateFiles.h"
#include "remote/RemoteCursor.h"
#include "remote/RemoteGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

class PhoneManagementTest : public testing::RemoteFixture {
protected:
    // Reads the file anew at each call, so a test can tell what was saved from what is only held
    // in memory.
    RemoteSettings onDisk() const { return RemoteSettings::load(loop.now()); }
};

TEST_F(PhoneManagementTest, PairingIsRefusedAtTenStoredPhonesAndTurnsRemoteControlOn)
{
    std::vector<PairedPhone> phones;
    for (int i = 0; i < 9; ++i) {
        // Nine phones whose keys give no topic. They can't be listened for, but they still take up
        // places among the ten.
        phones.push_back(phone("0000000" + std::to_string(i)));
        phones.back().key = "unusable";
    }
    // Stored with remote control off, which is why no stream is opened yet.
    pair(phones, false);
    makeRemote();
    EXPECT_TRUE(http.streams.empty());

    // The tenth turns remote control on and starts listening, for the one usable key.
    const auto tenth = remote->pairNewPhone();
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->name, "New phone");
    EXPECT_EQ(tenth->id.size(), 8u);
    EXPECT_TRUE(tenth->keyData());
    EXPECT_EQ(tenth->added, now());
    EXPECT_EQ(tenth->lastSeen, std::nullopt);
    EXPECT_TRUE(remote->settings().enabled);
    EXPECT_EQ(remote->settings().phones.size(), 10u);
    // The new phone and the switch to on must both be on disk, not just in memory.
    EXPECT_EQ(onDisk(), remote->settings());
    ASSERT_EQ(http.streams.size(), 1u);
    EXPECT_NE(lastStream().request.url.find(RemoteCrypto::topics(*tenth->keyData()).cmd), std::string::npos);

    // An eleventh is refused, even though nine keys are unusable.
    EXPECT_EQ(remote->pairNewPhone(), std::nullopt);
    EXPECT_EQ(remote->status(), "10 phones are paired; revoke one first");
    EXPECT_EQ(remote->settings().phones.size(), 10u);
    // The refusal shows in the remote's own status but isn't passed on to the services.
    EXPECT_TRUE(services.remoteStatuses.empty());
}

TEST_F(PhoneManagementTest, AFailedSaveChangesNothing)
{
    const PairedPhone kept = phone("0000000a");
    pair({kept}, false);
    makeRemote();
    // From here on no save can succeed.
    testing::TempHome::blockStateFolder();

    EXPECT_EQ(remote->pairNewPhone(), std::nullopt);
    EXPECT_EQ(remote->status(), "Couldn't save the pairing key");
    EXPECT_FALSE(remote->settings().enabled);
    EXPECT_TRUE(http.streams.empty());

    remote->revoke(kept.id);
    remote->revokeAll();
    // Both ways of revoking leave the phone in place when the save fails, so memory doesn't run
    // ahead of the disk.
    EXPECT_EQ(remote->settings().phones, std::vector<PairedPhone>{kept});
    EXPECT_TRUE(http.streams.empty());
}

TEST_F(PhoneManagementTest, RevokingRestartsTheListenerAndRevokingAllForgetsTheCursor)
{
    const PairedPhone a = phone("0000000a"), b = phone("0000000b");
    pair({a, b});
    // Written before the remote is made, so that its listener has a cursor to start from.
    writeText(RemoteCursor::file(), "1700000000");
    makeRemote();
    RemoteGuard guard;
    // An id that was already seen. Its record must survive the revoking below unchanged, unlike
    // the cursor.
    guard.seen["earlier"] = loop.now();
    ASSERT_TRUE(guard.save());
    const std::string seen = readText(RemoteGuard::file());

    remote->revoke("unknown1");
    // One stream came from makeRemote and one from this call: an id that no phone has removes
    // nobody, yet the stream is still reopened.
    EXPECT_EQ(http.streams.size(), 2u);
    EXPECT_EQ(remote->settings().phones.size(), 2u);
    remote->revoke(a.id);
    EXPECT_EQ(http.streams.size(), 3u);
    EXPECT_EQ(onDisk().phones, std::vector<PairedPhone>{b});

    remote->revokeAll();
    // With the last phone gone the open stream is stopped and no other takes its place, although
    // remote control itself stays on.
    EXPECT_EQ(http.streams.size(), 3u);
    EXPECT_FALSE(http.streams.back().transfer->running());
    EXPECT_EQ(remote->status(), "No phone paired");
    EXPECT_TRUE(remote->settings().enabled);
    EXPECT_FALSE(fs::exists(RemoteCursor::file()));
    EXPECT_EQ(readText(RemoteGuard::file()), seen);

    // The next pairing listens from no cursor.
    ASSERT_TRUE(remote->pairNewPhone());
    // An address that ends here has no "since" part, so the old cursor wasn't picked up again.
    EXPECT_TRUE(lastStream().request.url.ends_with("/json"));
}

TEST_F(PhoneManagementTest, SwitchingOffStaysOffAndAnUnsavedSwitchOffIsToldUntilASaveSucceeds)
{
    const PairedPhone a = phone("0000000a");
    pair({a});
    makeRemote();
    accept();
    int changes = 0;
    const Subscription watching = remote->subscribe([&] { ++changes; });

    // remote.json cannot be replaced while a folder stands in its place.
    const fs::path record = RemoteSettings::file();
    fs::remove(record);
    fs::create_directory(record);
    remote->disable();
    // Lets the loop deliver what is waiting before the notifications are counted.
    loop.runReady();
    EXPECT_GE(changes, 1);
    // The switch holds in memory although it couldn't be written. The phone stays paired, the
    // stream is stopped and the warning tells that the file still says otherwise.
    EXPECT_FALSE(remote->settings().enabled);
    EXPECT_EQ(remote->settings().phones, std::vector<PairedPhone>{a});
    EXPECT_EQ(remote->status(), std::nullopt);
    EXPECT_FALSE(lastStream().transfer->running());
    EXPECT_EQ(services.warningText, std::string(RemoteControl::unsavedOffWarning));

    // Pairing again saves: the warning goes, and both phones are heard.
    fs::remove(record);
    ASSERT_TRUE(remote->pairNewPhone());
    EXPECT_EQ(services.warningText, std::nullopt);
    EXPECT_EQ(remote->settings().phones.size(), 2u);
    // Topics are joined by commas, so one comma means two topics.
    EXPECT_EQ(std::count(lastStream().request.url.begin(), lastStream().request.url.end(), ','), 1);
}

TEST_F(PhoneManagementTest, ASeenPhoneIsWrittenForItsFirstCommandANewNameAndAfterAMinuteOfSilence)
{
    const PairedPhone a = phone("0000000a");
    pair({a});
    makeRemote();
    accept();
    // Sends a harmless command from the phone. The device name is left out of the message
    // altogether when none is given.
    const auto send = [&](const std::string& id, std::optional<std::string> dev) {
        Json sent = command(id, "panel");
        if (dev)
            sent["dev"] = *dev;
        feed({message(a, sent, now())});
    };
    // Returns a copy of the phone, since the settings it is read from are gone when the call ends.
    const auto stored = [&] { return onDisk().phones.at(0); };

    const double first = now();
    send("c1", std::nullopt);
    EXPECT_EQ(stored().lastSeen, first);
    loop.advance(std::chrono::seconds(20));
    send("c2", std::nullopt);
    loop.advance(std::chrono::seconds(20));
    send("c3", std::nullopt);
    // Forty seconds after the first command the time in memory has moved on, while the file still
    // has the first one. This spares a write for each command.
    EXPECT_EQ(remote->settings().phones[0].lastSeen, now());
    EXPECT_EQ(stored().lastSeen, first);

    // A new name is written at once, together with the time, even within the minute. The line
    // break is dropped and the curly apostrophe kept.
    send("c4", "Ann\u2019s phone\n");
    EXPECT_EQ(stored().name, "Ann\u2019s phone");
    EXPECT_EQ(stored().lastSeen, now());
    const double named = now();
    loop.advance(std::chrono::seconds(59));
    send("c5", "Ann\u2019s phone");
    // The same name again after 59 seconds is no news and causes no write.
    EXPECT_EQ(stored().lastSeen, named);
    // The next command comes 90 seconds after the last one and 149 seconds after the last write,
    // so it is written.
    loop.advance(std::chrono::seconds(90));
    send("c6", std::nullopt);
    EXPECT_EQ(stored().lastSeen, now());
    EXPECT_EQ(stored(), remote->settings().phones[0]);
    // The file holds the phones' keys, so only its owner may read or write it.
    EXPECT_EQ(fs::status(RemoteSettings::file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
} // namespace quorvello
