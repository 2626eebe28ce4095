// Which app a loosely typed text names, among fixture apps installed in an emulated machine's application folders,
// some of them running, while the command-line tool runs too.
#include "commands/CommandCenter.h"
#include "core/Text.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// Sets up an emulated machine with fixture apps, some launched and some only installed, then asks
// CommandCenter::resolveApp about one text after another and compares the name, bundle ID and path
// it gives with a table. The fixture's install and launch helpers return bundle paths, which the
// table uses both as texts to resolve and as expected paths. PrintTo makes a mismatch readable in
// GoogleTest's output.
inline void PrintTo(const CommandCenter::ResolvedApp& app, std::ostream* out)
{
    *out << "{" << app.name << ", " << app.bundleID.value_or("(none)") << ", " << app.path << "}";
}

namespace {

namespace fs = std::filesystem;
using Resolved = CommandCenter::ResolvedApp;
using testing::ChildProcess;

class AppResolutionOnMachine : public ::testing::Test {
protected:
    // Installs an app made from the idle program; `options` are those of `quorvello-machine app`.
    std::string install(const std::string& name, const std::string& bundleId, std::vector<std::string> options = {})
    {
        // The four fixed arguments come first and the options follow, so a call without options
        // runs plain `app <program> <id> <name>`.
        std::vector<std::string> args = {"app", testing::idleProgram(), bundleId, name};
        args.insert(args.end(), options.begin(), options.end());
        const auto made = machine.control(args);
        // A failed install is reported with the tool's output but doesn't stop the test:
        // GoogleTest's ASSERT macros can't be used in a function that returns a value.
        EXPECT_EQ(made.code, 0) << made.out;
        // The tool prints the path of the bundle it made; the line's end must go, as the path is
        // later compared whole.
        return std::string(Text::trimmed(made.out));
    }
    std::string installAndLaunch(const std::string& name, const std::string& bundleId,
                                 std::vector<std::string> options = {})
    {
        const std::string bundle = install(name, bundleId, std::move(options));
        machine.launch(bundle);
        return bundle;
    }

    // Members are built in this order and destroyed in reverse, so the home exists before the
    // machine and outlasts it.
    testing::TempHome home;
    testing::TempMachine machine;
};

TEST_F(AppResolutionOnMachine, ATextNamesOneAppInstalledOrRunning)
{
    // Launched apps can be named by a part of their name, but only if one app fits: "chrome" finds
    // Google Chrome, while "notes" fits both Sticky Notes and Notes Plus and so names none. Sync
    // Agent and Viewer run without being ordinary apps: "sync" and "view" find nothing, though the
    // full "sync agent" does.
    const std::string slack = installAndLaunch("Slack", "com.tinyspeck.slackmacgap");
    const std::string chrome = installAndLaunch("Google Chrome", "com.google.Chrome");
    installAndLaunch("Sticky Notes", "com.example.StickyNotes");
    installAndLaunch("Notes Plus", "com.example.NotesPlus");
    const std::string sync = installAndLaunch("Sync Agent", "com.example.SyncAgent", {"--background-only"});
    installAndLaunch("Viewer", "com.example.Viewer", {"--ui-element"});
    // Installed but not running, so only a full name or a bundle ID finds these. Chrome Remote
    // Desktop therefore doesn't make "chrome" ambiguous.
    const std::string spotify = install("Spotify", "com.spotify.client");
    install("Chrome Remote Desktop", "com.google.chromeremotedesktop");
    // The bundle ID ends in ".app" like a bundle's path, yet must still be taken as an ID.
    const std::string drafts = install("Drafts", "com.example.drafts.app");
    const std::string calculator =
        install("Calculator", "com.apple.calculator", {"--system", "--display-name", "Calc"});
    const fs::path homeTool = home.path() / "Applications" / "Home Tool.app";
    testing::makeBundle(homeTool, {{"CFBundleIdentifier", "com.example.HomeTool"}}, testing::PlistFormat::xml);
    // A bundle without an Info.plist: its path resolves all the same, with the name taken from the
    // folder and no bundle ID.
    const fs::path unnamed = home.path() / "Build" / "Tool.app";
    fs::create_directories(unnamed / "Contents");

    // The command-line tool is the app's executable, but never a running application.
    const ChildProcess cli({QUORVELLO_EXE, "cli", "status"});

    // An empty `app` means that the text names nothing. An ID typed in other capitals comes back
    // as typed, not as the bundle spells it. The length of 16 keeps the leading NUL in the string,
    // which a plain literal would end at.
    const struct {
        std::string text;
        std::optional<Resolved> app;
    } cases[] = {
        {chrome, Resolved{"Google Chrome", "com.google.Chrome", chrome}},
        {unnamed.string(), Resolved{"Tool", std::nullopt, unnamed.string()}},
        {"COM.SPOTIFY.CLIENT", Resolved{"Spotify", "COM.SPOTIFY.CLIENT", spotify}},
        {"com.example.drafts.app", Resolved{"Drafts", "com.example.drafts.app", drafts}},
        {machine.path("/Applications/Nowhere.app"), std::nullopt},
        {"slack", Resolved{"Slack", "com.tinyspeck.slackmacgap", slack}},
        {"\t google chrome ", Resolved{"Google Chrome", "com.google.Chrome", chrome}},
        {"sync agent", Resolved{"Sync Agent", "com.example.SyncAgent", sync}},
        {"Calculator", Resolved{"Calculator", "com.apple.calculator", calculator}},
        {"Home Tool", Resolved{"Home Tool", "com.example.HomeTool", homeTool.string()}},
        {"Spotify", Resolved{"Spotify", "com.spotify.client", spotify}},
        {"chrome", Resolved{"Google Chrome", "com.google.Chrome", chrome}},
        {"notes", std::nullopt},
        {"sync", std::nullopt},
        {"view", std::nullopt},
        {"quorvello", std::nullopt},
        {"Quorvello", std::nullopt},
        {"", std::nullopt},
        {slack + std::string("\0/../Nowhere.app", 16), std::nullopt},
        {"Slack\x1b", std::nullopt},
    };
    for (const auto& [text, app] : cases)
        EXPECT_EQ(CommandCenter::resolveApp(text), app) << "\"" << text << "\"";
    EXPECT_NE(cli.state(), "") << "the command-line tool ran all along";
}

} // namespace
} // namespace quorvello
