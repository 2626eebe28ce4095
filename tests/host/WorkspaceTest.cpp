// The workspace's opening of addresses and showing of files: System Settings is the emulated machine's, other
// addresses go to xdg-open, and the file manager is asked on the session bus, where dbus-monitor reads the call.
#include "hostlinux/LinuxServices.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::eventually;
using testing::readText;
using testing::ScopedEnv;

TEST(LinuxWorkspace, ASettingsPaneOpenedIsShownInTheMachine)
{
    testing::TempMachine machine;
    LinuxWorkspace workspace;
    EXPECT_EQ(machine.control({"show", "/systemSettings/pane"}).code, 1) << "no pane shown yet";
    // What follows the scheme's colon is the pane's identifier, and it is stored in the machine's
    // state. The control tool then prints it as JSON, hence the quotes and the line break expected
    // below.
    ASSERT_TRUE(workspace.openURL("x-apple.systempreferences:com.apple.wifi-settings-extension"));
    EXPECT_EQ(machine.state().shownSettingsPane(), "com.apple.wifi-settings-extension");
    EXPECT_EQ(machine.control({"show", "/systemSettings/pane"}).out, "\"com.apple.wifi-settings-extension\"\n");

    // An empty root hides the machine, although the TempMachine still exists.
    ScopedEnv noMachine("QUORVELLO_ROOT", "");
    EXPECT_FALSE(workspace.openURL("x-apple.systempreferences:com.apple.Battery-Settings.extension"))
        << "without a machine there is no System Settings";
}

TEST(LinuxWorkspace, ABundlesIconIsTheFileItsInfoPlistNames)
{
    testing::TempMachine machine;
    testing::TempDir dir;
    const auto image = dir / "editor.png";
    testing::writeText(image, "an image");
    // The app installed with --icon gets a copy of the image in its Resources folder under the
    // image's own file name. The second app is installed without one, so it has no icon to report.
    ASSERT_EQ(machine.control({"app", testing::idleProgram(), "com.example.Editor", "Editor", "--icon", image.string()})
                  .code,
              0);
    ASSERT_EQ(machine.control({"app", testing::idleProgram(), "com.example.Plain", "Plain"}).code, 0);
    LinuxWorkspace workspace;
    const std::string editor = machine.path("/Applications/Editor.app");
    EXPECT_EQ(workspace.iconFile(editor), editor + "/Contents/Resources/editor.png");
    EXPECT_EQ(readText(editor + "/Contents/Resources/editor.png"), "an image");
    EXPECT_EQ(workspace.iconFile(machine.path("/Applications/Plain.app")), std::nullopt);

    // A name without an extension is an .icns file's, as bundles name them.
    const std::string named = (dir / "Named.app").string();
    // Just the Info.plist is written and no icon file, so the answer below comes from the plist's
    // name alone: "AppIcon" becomes AppIcon.icns whether or not that file exists.
    std::filesystem::create_directories(named + "/Contents");
    testing::writeText(named + "/Contents/Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
    EXPECT_EQ(workspace.iconFile(named), named + "/Contents/Resources/AppIcon.icns");
}

TEST(LinuxWorkspace, OtherAddressesGoToTheXdgOpenOfThePath)
{
    const testing::TempDir bin;
    const auto opened = bin.path() / "opened";
    testing::writeText(bin.path() / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > " + opened.string() + ".tmp && mv "
                                                    + opened.string() + ".tmp " + opened.string() + "\n",
                       std::filesystem::perms(0755));
    LinuxWorkspace workspace;
    {
        ScopedEnv path("PATH", "/nonexistent::" + bin.path().string() + ":/usr/bin:/bin");
        // The space and the semicolon would split the address or start a second command if it
        // passed through a shell.
        ASSERT_TRUE(workspace.openURL("https://example.com/a b?x=1;rm -rf"));
        // The script runs on its own after openURL returns, so its result has to be waited for.
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(opened); }));
        EXPECT_EQ(readText(opened), "https://example.com/a b?x=1;rm -rf|") << "one argument, as it is";
    }
    // With no xdg-open on the path the call reports failure.
    ScopedEnv path("PATH", "/nonexistent");
    EXPECT_FALSE(workspace.openURL("https://example.com/"));
}

TEST(LinuxWorkspace, ShowingAFileAsksTheFileManagerOnTheSessionBus)
{
    testing::PrivateBus bus;
    const testing::TempDir dir;
    // The monitor's output is the evidence here: the test starts no file manager itself and looks
    // for the call, not for its effect.
    const auto log = dir.path() / "monitor.log";
    // The bus may still be opening its socket: the monitor tries again until it connects.
    testing::ChildProcess monitor({"/bin/sh", "-c",
                                   "until dbus-monitor --session \"interface='org.freedesktop.FileManager1'\" > "
                                       + log.string() + "; do sleep 0.1; done"});
    // The monitor says which name it got once it listens.
    ASSERT_TRUE(eventually([&] { return readText(log).find("NameAcquired") != std::string::npos; }));

    LinuxWorkspace workspace;
    // A relative path is refused. The last check makes sure that nothing about it reached the bus.
    EXPECT_FALSE(workspace.reveal("relative/path"));
    ASSERT_TRUE(workspace.reveal("/tmp/Mein Ordner/ä~b.txt"));
    ASSERT_TRUE(eventually([&] { return readText(log).find("ShowItems") != std::string::npos; }));
    const std::string seen = readText(log);
    EXPECT_NE(seen.find("method call"), std::string::npos) << seen;
    EXPECT_NE(seen.find("path=/org/freedesktop/FileManager1; interface=org.freedesktop.FileManager1; member=ShowItems"),
              std::string::npos)
        << seen;
    // The path is sent as a file URI: the space becomes %20 and "ä" its two UTF-8 bytes, %C3%A4,
    // while "~" and the slashes stay as they are.
    EXPECT_NE(seen.find("string \"file:///tmp/Mein%20Ordner/%C3%A4~b.txt\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find("relative"), std::string::npos);
}

} // namespace
} // namespace quorvello
