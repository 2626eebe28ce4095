/*
 * Checks two ways of telling what an app is from its path. AppUsage::isSystemPath sorts program
 * paths into the operating system's own and the rest, with the root folder read from the
 * environment. AppBundle::names takes a bundle's name and identifier from its Info.plist and falls
 * back to the folder's name.
 */
#include "host/AppBundle.h"
#include "platform/AppUsage.h"

#include "support/Bundles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::PlistFormat;
using testing::ScopedEnv;

TEST(AppUsage, SystemPathsAreTheOperatingSystemsFoldersAlsoUnderAMachineRoot)
{
    struct Case {
        std::optional<std::string> root;
        std::string path;
        bool system;
    };
    // Lies under /System and still does not count as the system's, so a bare test for that prefix
    // would be wrong.
    const std::string cryptexApp = "/System/Cryptexes/App/System/Applications/Safari.app/Contents/MacOS/Safari";
    // A prefix must end at a folder's border, as /Systemic shows. A root adds to the plain paths
    // instead of replacing them: with /tmp/machine set, /usr/sbin/cron still counts, and without
    // it the same Dock path under /tmp/machine does not.
    const Case cases[] = {
        {std::nullopt, "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", true},
        {std::nullopt, "/usr/libexec/trustd", true},
        {std::nullopt, "/usr/sbin/cfprefsd", true},
        {std::nullopt, "/sbin/launchd", true},
        {std::nullopt, "/Library/Apple/System/Library/helper", true},
        {std::nullopt, cryptexApp, false},
        {std::nullopt, "/usr/local/bin/node", false},
        {std::nullopt, "/usr/bin/python3", false},
        {std::nullopt, "/Applications/Editor.app/Contents/MacOS/Editor", false},
        {std::nullopt, "/Systemic/tool", false},
        {"/tmp/machine", "/tmp/machine/System/Library/CoreServices/Dock", true},
        {"/tmp/machine", "/tmp/machine/Library/Apple/helper", true},
        {"/tmp/machine", "/tmp/machine" + cryptexApp, false},
        {"/tmp/machine", "/tmp/machine/Applications/Editor.app/Contents/MacOS/Editor", false},
        {"/tmp/machine", "/usr/sbin/cron", true},
        {std::nullopt, "/tmp/machine/System/Library/CoreServices/Dock", false},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before the call, so that the path is judged under that
        // case's root.
        ScopedEnv root("QUORVELLO_ROOT", c.root);
        EXPECT_EQ(AppUsage::isSystemPath(c.path), c.system) << c.root.value_or("(no root)") << " " << c.path;
    }
}

TEST(AppBundle, NamesComeFromTheInfoPlistElseFromTheFolder)
{
    testing::TempDir dir;
    struct Case {
        std::string folder;
        std::optional<Json> info;
        PlistFormat format;
        AppBundle::Names names;
    };
    // The display name wins over the plain one, but a value that is not text is passed over: 7
    // gives way to "Plain Name", and an identifier of 3 gives none. Only the final .app is cut, so
    // Bare.Tool.app keeps its first dot. A binary plist yields nothing, and the folder's name
    // stands in.
    const Case cases[] = {
        {"Shown.app",
         Json{{"CFBundleDisplayName", "Shown Name"},
              {"CFBundleName", "Plain"},
              {"CFBundleIdentifier", "com.example.a"}},
         PlistFormat::xml,
         {"Shown Name", "com.example.a"}},
        {"Plain.app",
         Json{{"CFBundleDisplayName", 7}, {"CFBundleName", "Plain Name"}, {"CFBundleIdentifier", "com.example.b"}},
         PlistFormat::xml,
         {"Plain Name", "com.example.b"}},
        {"Bare.Tool.app", Json{{"CFBundleIdentifier", 3}}, PlistFormat::xml, {"Bare.Tool", std::nullopt}},
        {"Binary.app", Json{{"CFBundleName", "Not Read"}, {"CFBundleIdentifier", "com.example.c"}}, PlistFormat::binary,
         {"Binary", std::nullopt}},
        {"Empty.app", std::nullopt, PlistFormat::xml, {"Empty", std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto bundle = dir / c.folder;
        // Without info no bundle is made, so Empty.app is a path with nothing there, and its name
        // still comes from the path.
        if (c.info)
            testing::makeBundle(bundle, *c.info, c.format);
        const auto names = AppBundle::names(bundle.string());
        EXPECT_EQ(names.name, c.names.name) << c.folder;
        EXPECT_EQ(names.identifier, c.names.identifier) << c.folder;
    }
}

} // namespace
} // namespace quorvello
