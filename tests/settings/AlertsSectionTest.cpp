/*
 * Tests the phone alerts part of the settings: the idle notice with its chime, and the ntfy topic
 * with its Suggest and Send Test button. Sounds and web requests go to fakes, so a test can read
 * what was played or sent and choose the answer to each request. Changes are checked against the
 * stored settings, and the outcome of a push against the shared note. A topic is checked first,
 * then stored, then used for the push.
 */
#include "SettingsTabTest.h"

#include "machine/Sounds.h"

#include <QLineEdit>
#include <QTest>

#include <regex>

namespace quorvello {
namespace {

using testing::SettingsTabTest;

const std::string couldNotReach = "Couldn't reach ntfy.sh. Check the topic and your connection.";

class AlertsSectionTest : public SettingsTabTest {
protected:
    // The fake system offers exactly the standard sounds, which the picker's list is counted
    // against.
    AlertsSectionTest() { sounds.available = {Sounds::standard().begin(), Sounds::standard().end()}; }

    QLineEdit& field() { return control<QLineEdit>("ntfy topic"); }
    // A person typing into the emptied topic field.
    void type(const QString& text)
    {
        // Real key presses rather than setText, so that the change counts as a person's edit and
        // marks the topic as dirty. An empty text just clears the field.
        field().selectAll();
        QTest::keyClick(&field(), Qt::Key_Backspace);
        QTest::keyClicks(&field(), text);
        turn();
    }
    void pressReturn()
    {
        QTest::keyClick(&field(), Qt::Key_Return);
        turn();
    }
    std::optional<std::string> note() { return state().note.get(); }

    FakeSystemSounds sounds;
    FakeUrlSession urls;
    // Holds pointers to the two fakes above, so it is declared after them and goes away before
    // them.
    ScopedHost host{{.systemSounds = &sounds, .urlSession = &urls}};
};

TEST_F(AlertsSectionTest, TheChimePlaysTheStoredSoundWhenSwitchedOnAndEachPickedOne)
{
    services.settings.chimeSound = "Hero";
    open(SettingsTopic::phone);
    EXPECT_TRUE(shows("Notify me when an agent goes idle"));
    EXPECT_TRUE(shows("When an agent has been quiet for 2 minutes."));
    EXPECT_FALSE(shows("Chime")) << "the picker shows only with the chime on";

    // The whole settings are compared after each step, so a click that changed any other field
    // would fail too.
    Config expected = services.settings;
    click("Notify me when an agent goes idle");
    expected.notifyDone = false;
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(sounds.played.empty());

    click("Play a chime too");
    expected.doneChime = true;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"Hero"}) << "the stored chime, read after the change";
    ASSERT_TRUE(shows("Chime"));
    EXPECT_EQ(list("Chime").currentText(), "Hero");
    EXPECT_EQ(list("Chime").count(), 10);
    keep("alerts-chime");

    // Picking a sound both stores it and plays it, so that one hears what was chosen.
    pick("Chime", "Ping");
    expected.chimeSound = "Ping";
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(sounds.played.back(), "Ping");

    click("Play a chime too");
    expected.doneChime = false;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(sounds.played.size(), 2u) << "switching it off plays nothing";
    EXPECT_FALSE(shows("Chime"));
}

TEST_F(AlertsSectionTest, SuggestStoresAQuorvelloTopicAndTheButtonTurnsToSendTest)
{
    open(SettingsTopic::phone);
    EXPECT_TRUE(shows("Suggest"));
    EXPECT_FALSE(shows("Send Test"));
    EXPECT_EQ(field().placeholderText(), "ntfy topic (off)");
    EXPECT_TRUE(shows("Get the free ntfy app and subscribe to this topic. Alerts go through ntfy.sh as plain text, "
                      "not encrypted like phone control."));

    click("Suggest");
    // The topic is made up anew each time, so only its form can be checked: the prefix and twelve
    // hex digits.
    const std::string topic = stored().ntfyTopic;
    EXPECT_TRUE(std::regex_match(topic, std::regex("quorvello-[0-9a-f]{12}"))) << topic;
    EXPECT_EQ(field().text().toStdString(), topic);
    // Suggest has stored the topic already, so nothing is left to save.
    EXPECT_FALSE(state().topicDirty.get());
    EXPECT_TRUE(shows("Send Test"));
    EXPECT_FALSE(shows("Suggest"));

    // Emptied, the field offers Suggest at once; Return stores the empty topic, which turns pushes off.
    type("");
    EXPECT_TRUE(shows("Suggest"));
    pressReturn();
    EXPECT_EQ(stored().ntfyTopic, "");
}

TEST_F(AlertsSectionTest, SendTestStoresTheTopicThenPushesAndSaysHowItWent)
{
    open(SettingsTopic::phone);
    // The space is what makes this topic invalid. It stays in the field but is neither stored nor
    // sent.
    type("my alerts");
    EXPECT_TRUE(state().topicDirty.get()) << "a person's edit";
    pressReturn();
    EXPECT_EQ(note(), "Topic names can only use letters, numbers, - and _.");
    EXPECT_TRUE(shows("Topic names can only use letters, numbers, - and _."));
    click("Send Test");
    EXPECT_EQ(note(), couldNotReach) << "the check refuses it, and so does the push, without a request";
    EXPECT_TRUE(urls.sent.empty());
    EXPECT_TRUE(services.applied.empty());

    type("my-alerts");
    click("Send Test");
    // Send Test saves an edited topic by itself; no Return is needed first.
    EXPECT_EQ(stored().ntfyTopic, "my-alerts") << "stored before the push";
    ASSERT_EQ(urls.sent.size(), 1u);
    EXPECT_EQ(urls.sent[0].request.method, "POST");
    EXPECT_TRUE(urls.sent[0].request.url.ends_with("/my-alerts")) << urls.sent[0].request.url;
    EXPECT_EQ(urls.sent[0].request.body, "Phone alerts work. You'll get one when an agent goes idle.");
    // Requests are answered by their place in the list of those sent. The refused topic sent none,
    // so this is number 0.
    urls.answer(0, {.status = 200, .body = "{}", .error = ""});
    turn();
    EXPECT_EQ(note(), "Sent. Check the ntfy app on your phone.");
    EXPECT_TRUE(shows("Sent. Check the ntfy app on your phone."));
    keep("alerts-sent");

    click("Send Test");
    ASSERT_EQ(urls.sent.size(), 2u);
    // The server did answer, but a status such as 429 is reported in the same words as a failed
    // connection.
    urls.answer(1, {.status = 429, .body = "", .error = ""});
    turn();
    EXPECT_EQ(note(), couldNotReach);
    EXPECT_EQ(services.applied.size(), 1u) << "the same topic is not stored again";

    // Leaving the tab calls off a push on its way: its answer changes nothing.
    click("Send Test");
    click("General");
    // Leaving the tab also clears the note, so a late answer that still got through would show up
    // as text here.
    urls.answer(2, {.status = 200, .body = "", .error = ""});
    turn();
    EXPECT_EQ(note(), std::nullopt);
}

} // namespace
} // namespace quorvello
