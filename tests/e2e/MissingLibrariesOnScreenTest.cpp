// The installed app, with a phone paired, on a computer where a library that it opens only on use is damaged (an
// empty file bound over it, in a mount namespace of the test's own): it runs and answers, and what needs the library
// says that it cannot work and why, naming the library: the phone section of its settings and the system log, the
// one-time setup and "Approve everything" without libcrypto, and a rule for an app without libxml2.
#include "InstalledApp.h"

#include "agents/ApproveJournal.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteSettings.h"
#include "support/Bundles.h"
#include "support/Eventually.h"
#include "support/HiddenLibrary.h"
#include "support/PrivateSystemLog.h"
#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {
namespace {

constexpr std::string_view cannotWork = "Can't work: ";
constexpr std::string_view notAvailable = "SHA-256 is not available: ";
// What the loader says of the damaged file, after its path.
constexpr std::string_view tooShort = ": file too short";

class MissingLibrariesOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
    }

    // Starts the installed app, with a phone paired, where the library's file is damaged; false when it could not.
    // Unless `setUp`, the one-time setup is still to be done, and the app starts on its welcome.
    bool startWithout(const char* file, bool setUp = true)
    {
        // The key and the setup are made before the library is damaged, as on a computer where it broke later.
        const auto key = RemoteCrypto::newKey();
        installed_ = std::make_unique<testing::InstalledApp>();
        if (setUp)
            installed_->setUpAndOnboard();
        hidden_ = std::make_unique<testing::HiddenLibrary>(file);
        log_ = std::make_unique<testing::PrivateSystemLog>();
        if (!key || !hidden_->ready() || !log_->ready())
            return false;
        screen_ = std::make_unique<testing::VirtualScreen>();
        platform_ = std::make_unique<testing::ScopedEnv>("QT_QPA_PLATFORM", "xcb");
        RemoteSettings record;
        record.enabled = true;
        record.phones.push_back({"0000000a", "Test Phone", *key, 1'700'000'000, std::nullopt});
        if (!record.save(std::chrono::system_clock::now()))
            return false;
        app_ = setUp ? installed_->startActive() : installed_->start();
        return true;
    }

    // The text of a label that comes to show with the beginning given; empty when none did.
    std::string labelStarting(std::string_view beginning) const
    {
        std::string text;
        testing::eventually([&] {
            for (const auto& shown : screen_->shown())
                if (shown.role == "label" && shown.name.starts_with(beginning))
                    text = shown.name;
            return !text.empty();
        });
        return text;
    }

    // The note that turning "Approve everything" on from the panel's Now tab leaves.
    std::string approveNote() const
    {
        testing::InstalledApp::post("dbus-send", testing::InstalledApp::request("open-now", "open"));
        for (const char* button : {"Now", "Approve all", "Turn On"})
            EXPECT_TRUE(click(button)) << button;
        return labelStarting(notAvailable);
    }

    bool click(const std::string& button) const { return screen_->clickControl("push button", button); }
    testing::ProgramResult quorvello(std::vector<std::string> words) const
    {
        return installed_->quorvello(std::move(words));
    }
    bool passwordAsked() const { return installed_->machine.state().pendingPrompt().has_value(); }
    // An app in the machine's /Applications that is not running, whose Info.plist gives it a bundle identifier.
    void installFolderApp() const
    {
        testing::makeBundle(installed_->machine.path("/Applications/Folder.app"),
                            {{"CFBundleIdentifier", "com.example.folder"}, {"CFBundleName", "Folder"}},
                            testing::PlistFormat::xml);
    }

    // The app still runs, and answers a status.
    void expectItRuns() const
    {
        EXPECT_EQ(installed_->cli({"status"}).status, 0);
        EXPECT_EQ(testing::InstalledApp::activePid(), app_->pid());
    }

    // The phone section's status in the settings, once it says that phone control cannot work; empty when it never
    // did.
    std::string phoneStatus() const
    {
        testing::InstalledApp::post("dbus-send", testing::InstalledApp::request("open-settings", "settings"));
        return labelStarting(cannotWork);
    }

    // Whether the system log holds a message with the text.
    bool logged(const std::string& text) const
    {
        const auto messages = log_->messages();
        return std::ranges::any_of(messages,
                                   [&](const std::string& each) { return each.find(text) != std::string::npos; });
    }

private:
    std::unique_ptr<testing::InstalledApp> installed_;
    std::unique_ptr<testing::HiddenLibrary> hidden_;
    std::unique_ptr<testing::PrivateSystemLog> log_;
    std::unique_ptr<testing::VirtualScreen> screen_;
    std::unique_ptr<testing::ScopedEnv> platform_;
    std::unique_ptr<testing::ChildProcess> app_;
};

// "Approve everything", which writes the digest of the agents' settings for the watchdog script, turns itself off
// again with the same reason.
TEST_F(MissingLibrariesOnScreen, WithoutLibcryptoThePhoneStatusAndApproveEverythingSayWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBCRYPTO_FILE));
    expectItRuns();
    const std::string note = approveNote();
    EXPECT_FALSE(AutoApprove::isOn());
    const std::string status = phoneStatus();
    const std::string why = status.substr(std::min(status.size(), cannotWork.size()));
    EXPECT_TRUE(why.starts_with("libcrypto can't be loaded: /") && why.ends_with(tooShort)) << status;
    EXPECT_TRUE(logged("Quorvello: phone control can't work: " + why)) << why;
    EXPECT_EQ(note, std::string(notAvailable) + why);
}

// The one-time setup, which checks the sudoers rule by its digest before it is installed, says why it cannot run,
// before any password is asked for.
TEST_F(MissingLibrariesOnScreen, WithoutLibcryptoTheSetupSaysWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBCRYPTO_FILE, false));
    ASSERT_TRUE(click("Continue"));
    const std::string error = labelStarting(notAvailable);
    EXPECT_TRUE(error.starts_with(std::string(notAvailable) + "libcrypto can't be loaded: /") && error.ends_with(tooShort))
        << error;
    EXPECT_FALSE(passwordAsked());
}

// The transfers' error names the library too.
TEST_F(MissingLibrariesOnScreen, WithoutLibcurlThePhoneStatusSaysWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBCURL_FILE));
    expectItRuns();
    const std::string status = phoneStatus();
    const std::string why = status.substr(std::min(status.size(), cannotWork.size()));
    EXPECT_TRUE(why.starts_with("libcurl can't be loaded: /") && why.ends_with(": file too short")) << status;
    EXPECT_TRUE(logged("Quorvello: phone control can't work: " + why)) << why;
    EXPECT_TRUE(logged("Quorvello: nothing goes over HTTP: " + why)) << why;
}

// Without the XML parser the app reads no bundle's Info.plist, its own included: it shows apps by their folders'
// names, and gives none a rule of its own, since it knows no bundle identifier.
TEST_F(MissingLibrariesOnScreen, WithoutLibxml2TheAppRunsAndTheLogAndARuleSayWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBXML2_FILE));
    expectItRuns();
    const std::string why = "libxml2 can't be loaded: /";
    EXPECT_TRUE(logged("Quorvello: apps show by their folders' names and get no rules of their own: " + why));
    installFolderApp();
    const auto rule = quorvello({"rule", "Folder", "pause"});
    EXPECT_NE(rule.status, 0);
    EXPECT_TRUE(rule.err.starts_with("quorvello: Can't read the bundle id of Folder: " + why)) << rule.err;
}

} // namespace
} // namespace quorvello
