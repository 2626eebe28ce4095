// A phone paired from the settings page as a person does it: "Pair a Phone" clicked on the installed app's Phone
// tab, the QR code read off the screen by zbarimg and jsQR, and the test phone, paired from what they read, running
// a command through the relay, after which the phone's row bears the name it sent; assistive technology reads the
// phone section in the order it shows.
#include "InstalledApp.h"

#include "core/Json.h"
#include "remote/RemoteSettings.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/NtfyStandIn.h"
#include "support/QrReaders.h"
#include "support/VirtualScreen.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::VirtualScreen;

TEST(PairingOnScreen, APhonePairsFromTheCodeOnScreenAndItsRowTakesTheNameItSent)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    testing::VirtualScreen screen;
    testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const testing::NtfyStandIn relay({.keepalive = 20s});
    testing::InstalledApp installed;
    installed.setUpAndOnboard();
    RemoteSettings record;
    record.server = relay.url();
    ASSERT_TRUE(record.save(std::chrono::system_clock::now()));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-settings", "settings"));

    ASSERT_TRUE(screen.waitFor("push button", "Pair a Phone")) << "the settings page opens on the Phone tab";
    ASSERT_TRUE(screen.clickControl("push button", "Pair a Phone"));
    ASSERT_TRUE(screen.waitFor("push button", "Done"));
    const auto paired = RemoteSettings::load(std::chrono::system_clock::now());
    ASSERT_EQ(paired.phones.size(), 1u);
    const auto link = paired.pairingLink(paired.phones[0]);
    ASSERT_TRUE(link);

    const testing::TempDir shots("quorvello-shots");
    const auto shot = shots.path() / "pairing.png";
    const QImage screenshot = screen.still();
    ASSERT_TRUE(screenshot.save(QString::fromStdString(shot.string())));
    testing::keepArtifact(screenshot, "e2e/pairing-code");
    const auto read = testing::readQrCodes(shot);
    ASSERT_EQ(read.zbar, *link);
    EXPECT_EQ(read.jsQR, *link);

    const auto sent = testing::runProgram({QUORVELLO_NODE, QUORVELLO_PHONE_CLI, "send", read.zbar, "mode", "--args",
                                           R"({"mode":"on"})", "--dev", "Ann's Phone"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    const Json reply = Json::parse(sent.out, nullptr, false);
    ASSERT_TRUE(reply.is_object() && reply["reply"].is_object()) << sent.out;
    EXPECT_EQ(reply["reply"]["ok"], true);
    EXPECT_TRUE(screen.waitFor("label", "Ann's Phone")) << "the row bears the name the phone sent";
    testing::keepArtifact(screen.screenshot(), "e2e/pairing-named");

    // Assistive technology reads the section in the order it shows, top to bottom: the code's Done, the phone's row,
    // then "Pair Another Phone" under them.
    const std::vector<std::string> section{"Done", "Ann's Phone", "Revoke", "Pair Another Phone"};
    std::vector<VirtualScreen::Shown> inOrder;
    for (const auto& control : screen.shown())
        if (std::ranges::find(section, control.name) != section.end())
            inOrder.push_back(control);
    std::vector<std::string> names;
    std::ranges::transform(inOrder, std::back_inserter(names), &VirtualScreen::Shown::name);
    EXPECT_EQ(names, section);
    EXPECT_TRUE(
        std::ranges::is_sorted(inOrder, {}, [](const VirtualScreen::Shown& control) { return control.rect.top(); }));
}

} // namespace
} // namespace quorvello
