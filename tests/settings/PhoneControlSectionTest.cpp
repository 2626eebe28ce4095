// The phone-control part of the Phone tab over a real phone remote in a home of its own: which form shows, pairing,
// revoking and switching off as a person does them, the pairing view's keys and clipboard, and its QR code read
// back by two readers written by others.
#include "SettingsTabTest.h"

#include "remote/RemoteControl.h"
#include "settings/PhoneControlSection.h"
#include "support/QrReaders.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <sys/stat.h>

#include <functional>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the section on a phone remote whose settings live in a temporary home. A test writes
// remote.json with store, creates the remote and opens the tab with openOnRemote, then acts on the
// page and compares three views of the result: what the page shows, remote->settings(), and the
// file read back by onDisk.
class PhoneControlSectionTest : public testing::SettingsTabTest {
protected:
    // Writes remote.json as a person who paired before would have it.
    static void store(const std::vector<PairedPhone>& phones, bool enabled, const std::string& server = "")
    {
        // An empty server leaves the one that a new RemoteSettings already has.
        RemoteSettings record;
        record.enabled = enabled;
        record.phones = phones;
        if (!server.empty())
            record.server = server;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(record.save(fromUnixSeconds(1'700'000'000)));
    }
    static PairedPhone phone(const std::string& id, const std::string& name = "New phone",
                             std::optional<double> lastSeen = std::nullopt)
    {
        // Each call makes a new key, so two phones with the same id still differ.
        return {id, name, *RemoteCrypto::newKey(), 1'699'000'000, lastSeen};
    }
    // The phone remote made from what is on disk, and the Phone tab opened on it.
    void openOnRemote()
    {
        // Each request that reaches the remote is answered with ok at once.
        remote = RemoteControl::create(services, loop, loop, [](const std::string&, const Json&,
                                                                RemoteControl::Reply reply) { reply({{"ok", true}}); });
        open(SettingsTopic::phone);
    }
    // Returns a text of its own when the row is missing, so a failed comparison says why instead
    // of following a null pointer.
    QString status()
    {
        for (ValueRow* row : page->findChildren<ValueRow*>())
            if (row->title()->text() == "Status")
                return row->value()->text();
        return "no Status row";
    }
    // Loads the file anew on each call, so agreement with remote->settings() shows that the change
    // was really saved.
    RemoteSettings onDisk() const { return RemoteSettings::load(loop.now()); }

    // The two forms are told apart by a title that only one of them has: this button for the
    // introduction, the switch below for the managed form.
    bool introduces() { return shows("Pair a Phone"); }
    bool manages() { return shows("Phone control"); }
    // Null both when there is no pairing view and when it exists but is hidden, so null simply
    // means that no pairing is open.
    PairingView* pairingView()
    {
        const auto views = page->findChildren<PairingView*>();
        return views.empty() || !views.front()->isVisible() ? nullptr : views.front();
    }
    // Hidden rows are left out and the rest sorted by height on the page, because findChildren
    // does not promise the order seen on screen. y() is relative to the parent, so this relies on
    // the rows sharing one.
    std::vector<PhoneRow*> rows()
    {
        std::vector<PhoneRow*> shown;
        for (PhoneRow* row : page->findChildren<PhoneRow*>())
            if (row->isVisible())
                shown.push_back(row);
        std::ranges::sort(shown, {}, [](const PhoneRow* row) { return row->y(); });
        return shown;
    }
    // Throws when the phone has no visible row, which GoogleTest reports as a failure. The
    // reference lasts only as long as the row, so look it up again after a turn that may rebuild
    // the list.
    PhoneRow& row(const std::string& id)
    {
        for (PhoneRow* shown : rows())
            if (shown->id() == id)
                return *shown;
        throw std::runtime_error("no row for phone " + id);
    }
    // The turn after the click lets the page follow the removal before the caller looks at it.
    void revoke(const std::string& id)
    {
        row(id).revoke().click();
        turn();
    }
    // What the person would scan: the pairing view as it is drawn, kept as a file.
    fs::path grabPairingView(const std::string& name)
    {
        // The pairing view must be open, as the pointer is not checked here. The image goes to two
        // places: the kept artifact, and a file in the temporary folder whose path the QR readers
        // get.
        const QImage grab = pairingView()->grab().toImage();
        testing::keepArtifact(grab, "settings/" + name);
        const fs::path file = pngs.path() / (name + ".png");
        grab.save(QString::fromStdString(file.string()));
        return file;
    }

    // host takes the addresses of loop, power and http, so power and http are declared before it
    // and outlive it.
    testing::TempHome home;
    testing::TempDir pngs{"quorvello-qr"};
    FakeUrlSession http;
    FakeSystemPower power;
    ScopedHost host{{.clock = &loop, .systemPower = &power, .urlSession = &http}};
};

TEST_F(PhoneControlSectionTest, TheSectionIntroducesPhoneControlUntilItIsOnWithAPhoneOrAPairing)
{
    struct Case {
        const char* what;
        // Writes remote.json and makes the remote from it; without it the app has no remote.
        std::function<void()> arrange;
        bool managed;
    };
    // The managed form needs both phone control switched on and at least one phone; each of the
    // middle cases lacks one of the two.
    const Case cases[] = {
        {"no remote", nullptr, false},
        {"off with phones", [] { store({phone("0000000a")}, false); }, false},
        {"on without a phone", [] { store({}, true); }, false},
        {"on with a phone", [] { store({phone("0000000a")}, true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, so nothing paired in an earlier case can leak into it.
        fs::remove(RemoteSettings::file());
        if (c.arrange) {
            c.arrange();
            openOnRemote();
        } else {
            open(SettingsTopic::phone);
        }
        EXPECT_EQ(introduces(), !c.managed);
        EXPECT_EQ(manages(), c.managed);
        EXPECT_EQ(shows("Your Phones"), c.managed);
        EXPECT_EQ(control<QAbstractButton>("Pair a Phone").isEnabled(), remote != nullptr);
        EXPECT_EQ(pairingView(), nullptr);
        // Ends this remote before the next case changes the file. Assigning a new one would not be
        // enough, as it is created before the old one is released.
        remote.reset();
    }
}

TEST_F(PhoneControlSectionTest, OnePressPairsTheFirstPhoneAndTheFormFollowsEachManagementStep)
{
    openOnRemote();
    keep("phone-introduction");
    click("Pair a Phone");
    // Phone control is on, one phone is stored owner-only, and its pairing view is open.
    ASSERT_TRUE(remote->settings().enabled);
    ASSERT_EQ(remote->settings().phones.size(), 1u);
    // A copy, not a reference: pairing the second phone can move the list's elements, and revoking
    // removes this one.
    const PairedPhone first = remote->settings().phones[0];
    EXPECT_EQ(onDisk(), remote->settings());
    struct stat file {};
    ASSERT_EQ(::stat(RemoteSettings::file().c_str(), &file), 0);
    // The mask drops the file type bits. The file holds the phones' keys, so nobody but its owner
    // may read it.
    EXPECT_EQ(file.st_mode & 0777, 0600);
    ASSERT_TRUE(pairingView());
    EXPECT_EQ(pairingView()->key(), first.key);
    EXPECT_EQ(pairingView()->link(), remote->settings().pairingLink(first));
    EXPECT_FALSE(introduces());
    // While one pairing is open another cannot be started; Done below makes the button usable
    // again.
    EXPECT_FALSE(control<QAbstractButton>("Pair Another Phone").isEnabled());
    EXPECT_FALSE(shows("Revoke All Phones"));
    EXPECT_EQ(status(), "Starting…") << "nothing heard from the relay yet";
    keep("phone-pairing");

    // Done closes the view and lets another phone pair; from two phones on all can be revoked at once.
    click("Done");
    EXPECT_EQ(pairingView(), nullptr);
    ASSERT_TRUE(control<QAbstractButton>("Pair Another Phone").isEnabled());
    click("Pair Another Phone");
    ASSERT_EQ(remote->settings().phones.size(), 2u);
    const PairedPhone second = remote->settings().phones[1];
    ASSERT_TRUE(pairingView());
    EXPECT_EQ(pairingView()->key(), second.key);
    EXPECT_TRUE(shows("Revoke All Phones"));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0]->id(), first.id);
    EXPECT_EQ(rows()[1]->id(), second.id);
    EXPECT_EQ(rows()[0]->revoke().toolTip(), "This phone, and any copy of its QR code, stops working at once");
    keep("phone-managed");

    // Revoking another phone leaves the pairing view open; revoking the phone being paired closes it.
    revoke(first.id);
    // The second phone is the one being paired, so removing the first does not touch its view.
    // With one phone left, the button to revoke all goes away too.
    ASSERT_TRUE(pairingView());
    EXPECT_FALSE(shows("Revoke All Phones"));
    revoke(second.id);
    EXPECT_EQ(pairingView(), nullptr);
    EXPECT_TRUE(onDisk().phones.empty());
    EXPECT_TRUE(introduces()) << "on without a phone";
}

TEST_F(PhoneControlSectionTest, SwitchingPhoneControlOffReturnsToTheIntroductionAndKeepsThePhones)
{
    store({phone("0000000a"), phone("0000000b")}, true);
    openOnRemote();
    click("Pair Another Phone");
    ASSERT_TRUE(pairingView());
    click("Phone control");
    EXPECT_FALSE(remote->settings().enabled);
    // The two stored phones and the one whose pairing was just open: switching off closes its view
    // but does not drop it.
    EXPECT_EQ(remote->settings().phones.size(), 3u);
    EXPECT_EQ(onDisk().phones.size(), 3u);
    EXPECT_FALSE(onDisk().enabled);
    EXPECT_TRUE(introduces());
    EXPECT_EQ(pairingView(), nullptr);

    // Pairing again turns it on, and every phone shows again.
    click("Pair a Phone");
    EXPECT_TRUE(remote->settings().enabled);
    // The three kept phones and the new one just paired.
    EXPECT_EQ(rows().size(), 4u);
    ASSERT_TRUE(pairingView());
}

TEST_F(PhoneControlSectionTest, AtTenPhonesPairingIsRefusedAndSaysWhyInEitherForm)
{
    std::vector<PairedPhone> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(phone("0000000" + std::to_string(i)));
    // Stored as switched off, so the introduction shows although ten phones are there. It is the
    // first of the two forms to be tried at the limit.
    store(ten, false);
    openOnRemote();
    EXPECT_TRUE(shows("Revoke All Phones")) << "the only way out without editing remote.json";
    click("Pair a Phone");
    EXPECT_TRUE(introduces());
    EXPECT_TRUE(shows("10 phones are paired; revoke one first"));
    keep("phone-introduction-refused");

    // Revoking also has to clear the refusal, since its reason is gone.
    click("Revoke All Phones");
    EXPECT_TRUE(onDisk().phones.empty());
    EXPECT_FALSE(shows("10 phones are paired; revoke one first"));
    EXPECT_FALSE(shows("Revoke All Phones"));

    // On, with ten phones: the managed form's Status row tells.
    store(ten, true);
    remote.reset();
    openOnRemote();
    click("Pair Another Phone");
    EXPECT_EQ(pairingView(), nullptr);
    // The managed form puts the refusal into the Status row, in place of the connection text that
    // stands there otherwise.
    EXPECT_EQ(status(), "10 phones are paired; revoke one first");
}

TEST_F(PhoneControlSectionTest, APhoneShowsTheNameItSentAsPlainTextAndWhenItWasLastUsed)
{
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    const double now = unixSeconds(loop.now());
    // The last use is set 300 seconds before the loop's own time, so "5 minutes ago" holds
    // whatever the real clock says. The second phone has no last use at all.
    store({phone("0000000a", "<b>x</b>", now - 300), phone("0000000b")}, true);
    openOnRemote();
    PhoneRow& used = row("0000000a");
    EXPECT_EQ(used.name().text(), "<b>x</b>");
    // text() returns the same characters in either format, so the format is checked as well: a
    // QLabel left to detect it would treat this name as markup and draw a bold x.
    EXPECT_EQ(used.name().textFormat(), Qt::PlainText);
    EXPECT_EQ(used.used().text(), "Used 5 minutes ago");
    EXPECT_EQ(row("0000000b").used().text(), "Not used yet");
}

TEST_F(PhoneControlSectionTest, CopyPutsTheLinkMarkedSecretAndReturnPressesDone)
{
    openOnRemote();
    click("Pair a Phone");
    ASSERT_TRUE(pairingView());
    const auto link = pairingView()->link();
    ASSERT_TRUE(link);
    // Puts something else on the clipboard first, so the link found there later must come from
    // Copy.
    QGuiApplication::clipboard()->setText("before");
    click("Copy");
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text().toStdString(), *link);
    EXPECT_NE(*link, pairingView()->key());
    // Clipboard managers that know this hint keep the entry out of their history. The count of two
    // below means the text and the hint, with no further copy of the link in another format.
    EXPECT_EQ(copied->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(copied->formats().size(), 2) << copied->formats().join(", ").toStdString();

    // The key goes to the Revoke button itself, the worst place for the focus to be; Return must
    // still mean Done, which closes the view and keeps the phone.
    QTest::keyClick(&control<QWidget>("Revoke"), Qt::Key_Return);
    turn();
    EXPECT_EQ(pairingView(), nullptr);
    EXPECT_EQ(remote->settings().phones.size(), 1u) << "Return pressed Done, not Revoke";
}

TEST_F(PhoneControlSectionTest, BothReadersScanExactlyThePairingLinkOffTheView)
{
    struct Case {
        const char* name;
        std::string server;
    };
    const Case cases[] = {{"default-server", ""}, {"loopback-server", "http://127.0.0.1:8765"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(RemoteSettings::file());
        store({}, false, c.server);
        openOnRemote();
        click("Pair a Phone");
        ASSERT_TRUE(pairingView());
        const auto link = pairingView()->link();
        ASSERT_TRUE(link);
        // With a server of its own the link carries it after the key: "#k=" is 3 characters and
        // the key 43, so "&s=" starts 46 after the start of "#k=". With the default server that
        // part is absent.
        EXPECT_EQ(link->find("&s="), c.server.empty() ? std::string::npos : link->find("#k=") + 46);
        // The readers get the view as drawn, so its size, colours and margins are tested along
        // with the encoded text. Both must return the link exactly; a partial read fails.
        const auto read = testing::readQrCodes(grabPairingView("pairing-" + std::string(c.name)));
        EXPECT_EQ(read.zbar, *link);
        EXPECT_EQ(read.jsQR, *link);
        remote.reset();
    }
}

} // namespace
} // namespace quorvello
