/*
 * Checks how a bundle and its version are worked out from an executable's path, and how the Linux
 * login item keeps its autostart entry. The bundle tests run tables of paths, with small bundles
 * written to a temporary folder where a version has to be read. The login item tests share a
 * fixture that puts a fake main bundle and a temporary home in place, so registering writes a real
 * desktop file there. Changing the fake's executable between calls shows that the entry is
 * compared with the path of the moment.
 */
#include "host/Fakes.h"
#include "hostlinux/LinuxServices.h"
#include "support/Bundles.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::writeText;

TEST(MainBundle, IsTheOutermostBundleOrTheExecutablesFolder)
{
    struct Case {
        std::string executable;
        std::string bundle;
    };
    // The outermost .app wins, so a helper nested in Outer.app still gives Outer.app.
    // Quorvello.apps only begins like a bundle's extension, so it counts as a plain folder and is
    // the answer merely because it holds the executable.
    const Case cases[] = {
        {"/Applications/Quorvello.app/Contents/MacOS/Quorvello", "/Applications/Quorvello.app"},
        {"/Users/ann/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner", "/Users/ann/Outer.app"},
        {"/Users/ann/Quorvello.apps/Quorvello", "/Users/ann/Quorvello.apps"},
        {"/usr/local/bin/quorvello", "/usr/local/bin"},
        {"/quorvello", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bundleOf(c.executable), c.bundle) << c.executable;

    LinuxMainBundle running;
    EXPECT_EQ(running.executablePath(), fs::read_symlink("/proc/self/exe").string());
}

TEST(MainBundle, TheVersionIsTheOutermostBundlesShortVersionString)
{
    TempDir dir;
    testing::makeBundle(dir / "Shown.app", {{"CFBundleShortVersionString", "2.4"}}, testing::PlistFormat::xml);
    // The nested bundle carries a different version, so reading the nearest bundle instead of the
    // outermost one would show up as 9.9.
    testing::makeBundle(dir / "Shown.app/Contents/Helpers/Inner.app", {{"CFBundleShortVersionString", "9.9"}},
                        testing::PlistFormat::xml);
    // A version stored as a number is not taken for a string: the result is empty, not "2.4".
    testing::makeBundle(dir / "Number.app", {{"CFBundleShortVersionString", 2.4}}, testing::PlistFormat::xml);
    testing::makeBundle(dir / "None.app", {{"CFBundleName", "None"}}, testing::PlistFormat::xml);
    struct Case {
        std::string executable;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {(dir / "Shown.app/Contents/MacOS/Shown").string(), "2.4"},
        {(dir / "Shown.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner").string(), "2.4"},
        {(dir / "Number.app/Contents/MacOS/Number").string(), std::nullopt},
        {(dir / "None.app/Contents/MacOS/None").string(), std::nullopt},
        {(dir / "Missing.app/Contents/MacOS/Missing").string(), std::nullopt},
        {(dir / "quorvello").string(), std::nullopt},
    };
    FakeMainBundle bundle;
    for (const auto& c : cases) {
        bundle.executable = c.executable;
        EXPECT_EQ(bundle.shortVersion(), c.version) << c.executable;
    }
    bundle.executable.reset();
    EXPECT_EQ(bundle.shortVersion(), std::nullopt);
}

// The login item of an app whose path needs every kind of escape a desktop entry has.
class LoginItem : public ::testing::Test {
protected:
    LoginItem() { bundle.executable = "/opt/It's \"100%\" $HOME `x` back\\slash/Quorvello"; }

    fs::path entry() const { return home.path() / ".config/autostart/com.zelmorand.Quorvello.desktop"; }

    // Members are built in this order and destroyed in reverse: the bundle has to exist before the
    // host that points to it and outlive it. With XDG_CONFIG_HOME unset, the entry falls back to
    // .config in the temporary home.
    TempHome home;
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    FakeMainBundle bundle;
    ScopedHost host{{.mainBundle = &bundle}};
    LinuxLoginItem item;
};

TEST_F(LoginItem, RegistersAnAutostartEntryForThisExecutable)
{
    EXPECT_FALSE(item.enabled());
    ASSERT_TRUE(item.setEnabled(true));
    // Two layers of escaping meet in Exec. Quoting puts a backslash before a quote, dollar,
    // backtick or backslash, then the file's string escaping doubles each backslash. So a quote is
    // written with two backslashes before it, and the path's single backslash becomes four. The
    // percent sign is doubled, while the apostrophe and spaces stay as they are.
    EXPECT_EQ(readText(entry()), "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Quorvello\n"
                                 "Exec=\"/opt/It's \\\\\"100%%\\\\\" \\\\$HOME \\\\`x\\\\` "
                                 "back\\\\\\\\slash/Quorvello\"\n"
                                 "X-GNOME-Autostart-enabled=true\n");
    const auto validated = testing::runProgram({"/usr/bin/desktop-file-validate", entry().string()});
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
    EXPECT_EQ(validated.out + validated.err, "") << "not even a hint";
    EXPECT_TRUE(item.enabled());
    EXPECT_TRUE(item.setEnabled(true)) << "registered again";

    bundle.executable = "/opt/Other/Quorvello";
    EXPECT_FALSE(item.enabled()) << "another copy's entry";

    // Switching off removes the entry even though it names the earlier executable.
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_TRUE(item.setEnabled(false)) << "nothing to take away";
}

TEST_F(LoginItem, AnEntrySwitchedOffByTheDesktopIsNotEnabled)
{
    ASSERT_TRUE(item.setEnabled(true));
    const std::string registered = readText(entry());
    // Each round starts from the registered text, so each line is tried alone. The second repeats
    // a key the entry already holds as true, and the later false has to count.
    for (const char* line : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        writeText(entry(), registered + line);
        EXPECT_FALSE(item.enabled()) << line;
    }
}

TEST_F(LoginItem, FollowsTheConfigurationFolder)
{
    TempDir folder;
    // Overrides the fixture's unset variable until the test body ends. entry() still names the
    // path under the home, which must stay empty.
    ScopedEnv configHome("XDG_CONFIG_HOME", folder.path().string());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(fs::exists(folder / "autostart/com.zelmorand.Quorvello.desktop"));
    EXPECT_FALSE(fs::exists(entry()));
}

} // namespace
} // namespace quorvello
