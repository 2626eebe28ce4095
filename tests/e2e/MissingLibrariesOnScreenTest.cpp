// The installed app, with a phone paired, on a computer where a library that it opens only on use is damaged (an
// empty file bound over it, in a mount namespace of the test's own): it runs and answers, and the phone section of
// its settings says that phone control cannot work and why, as the system log does.
#include "InstalledApp.h"

#include "remote/RemoteCrypto.h"
#include "remote/RemoteSettings.h"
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

namespace quorvello {
namespace {

constexpr std::string_view cannotWork = "Can't work: ";

class MissingLibrariesOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
    }

    // Starts the installed app, with a phone paired, where the library's file is damaged; false when it could not.
    bool startWithout(const char* file)
    {
        // The key and the setup are made before the library is damaged, as on a computer where it broke later.
        const auto key = RemoteCrypto::newKey();
        installed_ = std::make_unique<testing::InstalledApp>();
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
        app_ = installed_->startActive();
        return true;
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
        std::string status;
        testing::eventually([&] {
            for (const auto& shown : screen_->shown())
                if (shown.role == "label" && shown.name.starts_with(cannotWork))
                    status = shown.name;
            return !status.empty();
        });
        return status;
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

TEST_F(MissingLibrariesOnScreen, WithoutLibcryptoThePhoneStatusSaysWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBCRYPTO_FILE));
    expectItRuns();
    const std::string status = phoneStatus();
    const std::string why = status.substr(std::min(status.size(), cannotWork.size()));
    EXPECT_TRUE(why.starts_with("libcrypto can't be loaded: /") && why.ends_with(": file too short")) << status;
    EXPECT_TRUE(logged("Quorvello: phone control can't work: " + why)) << why;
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

// Without the XML parser the app reads no bundle's Info.plist, its own included, and shows apps by their folders'
// names.
TEST_F(MissingLibrariesOnScreen, WithoutLibxml2TheAppRunsAndTheLogSaysWhy)
{
    ASSERT_TRUE(startWithout(QUORVELLO_LIBXML2_FILE));
    expectItRuns();
    EXPECT_TRUE(logged("Quorvello: apps show by their folders' names: libxml2 can't be loaded: /"));
}

} // namespace
} // namespace quorvello
