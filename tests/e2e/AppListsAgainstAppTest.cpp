// The installed and set-up app, with apps running on its machine, told from the command line which apps to watch,
// which to pause while the lid is closed and when to wake: config.json holds it, as Python's json reads it.
#include "InstalledApp.h"

#include "core/Text.h"
#include "platform/Config.h"
#include "support/PythonReaders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

namespace quorvello {
namespace {

using testing::InstalledApp;

class AppListsAgainstApp : public testing::SetUpApp {
protected:
    // Installs an app made from the idle program and starts it.
    std::string launchApp(const std::string& name, const std::string& bundleId)
    {
        const auto made = machine.control({"app", testing::idleProgram(), bundleId, name});
        EXPECT_EQ(made.code, 0) << made.out;
        const std::string bundle(Text::trimmed(made.out));
        machine.launch(bundle);
        return bundle;
    }
    // `quorvello <words>`, which must succeed.
    std::string told(const std::vector<std::string>& words) const
    {
        const auto result = quorvello(words);
        EXPECT_EQ(result.status, 0) << Text::joined(words, " ") << ": " << result.err;
        return result.out;
    }
    Json status() const { return JsonText::parse(told({"status", "--json"})).value_or(Json()); }
    static Json stored() { return testing::parsedByPythonJson({Config::file()}).at(0); }
};

TEST_F(AppListsAgainstApp, AppsNamedLooselyAreWatchedAndRuledAndAWakeIsScheduled)
{
    const std::string chrome = launchApp("Google Chrome", "com.google.Chrome");
    launchApp("Slack", "com.tinyspeck.slackmacgap");
    const auto app = startActive();

    told({"watch", "chrome"});
    EXPECT_EQ(stored()["watchedApps"], (Json{{{"id", chrome}, {"name", "Google Chrome"}}}));
    told({"rule", "Slack", "pause"});
    EXPECT_EQ(stored()["appRules"], (Json{{"com.tinyspeck.slackmacgap", "pause"}}));
    const double asked = unixSeconds(std::chrono::system_clock::now());
    told({"wake-at", "07:00", "--for", "30m"});

    const Json settings = stored();
    EXPECT_EQ(settings["wakeForMinutes"], 30);
    ASSERT_TRUE(settings["wakeAt"].is_number()) << settings.dump();
    const double wakeAt = settings["wakeAt"].get<double>();
    EXPECT_GT(wakeAt, asked + 60);
    EXPECT_LE(wakeAt, asked + 86400 + 3600);
    const std::time_t seconds = static_cast<std::time_t>(wakeAt);
    std::tm local{};
    ASSERT_TRUE(::localtime_r(&seconds, &local));
    EXPECT_EQ(std::tuple(local.tm_hour, local.tm_min, local.tm_sec, wakeAt - static_cast<double>(seconds)),
              std::tuple(7, 0, 0, 0.0))
        << "seven o'clock here";

    const Json shown = status();
    EXPECT_EQ(shown["watch_list"], Json::array({"Google Chrome"})) << shown.dump();
    EXPECT_EQ(shown["app_rules"], (Json{{"com.tinyspeck.slackmacgap", "pause"}})) << shown.dump();

    told({"unwatch", "google", "chrome"});
    EXPECT_EQ(stored()["watchedApps"], Json::array());
    EXPECT_EQ(status()["watch_list"], Json::array());
}

} // namespace
} // namespace quorvello
