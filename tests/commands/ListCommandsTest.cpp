// An app's own rule, the watch list and what keeps the Mac awake, changed from outside: apps named as people and
// agents type them, among fake running and installed apps.
#include "commands/CommandCenterTest.h"

#include "host/Fakes.h"

namespace quorvello {
namespace {

using testing::CommandCenterTest;

const std::string chromeBundle = "/Applications/Google Chrome.app";
const std::string slackBundle = "/Applications/Slack.app";
const std::string slackId = "com.tinyspeck.slackmacgap";

// Every app gets the same pid, so these tests can tell apps apart only by name, path and
// identifier.
RunningApps::App runningApp(const std::string& name, const std::string& bundle, const std::string& id)
{
    RunningApps::App app;
    app.pid = 4242;
    app.name = name;
    app.bundlePath = bundle;
    app.bundleId = id;
    return app;
}

// The host override holds pointers to the two fakes, so it is declared after them: members are
// destroyed in reverse order, and the override goes while both still exist.
struct ListCommandsTest : CommandCenterTest {
    FakeRunningApps running;
    FakeWorkspace workspace;
    ScopedHost apps{{.runningApps = &running, .workspace = &workspace}};

    ListCommandsTest()
    {
        // Chrome and Slack are both running and installed. Tool is only installed and has no
        // bundle identifier, which the rule test needs.
        running.apps = {runningApp("Google Chrome", chromeBundle, "com.google.Chrome"),
                        runningApp("Slack", slackBundle, slackId)};
        workspace.bundles = {{chromeBundle, {"Google Chrome.app", "com.google.Chrome"}},
                             {slackBundle, {"Slack.app", slackId}},
                             {"/Users/me/Build/Tool.app", {"Tool.app", std::nullopt}}};
    }
    // Changes a copy of the config and hands it to apply(), leaving the other settings as they
    // were.
    void watched(std::vector<WatchedApp> apps)
    {
        Config next = engine->config.get();
        next.watchedApps = std::move(apps);
        engine->apply(std::move(next), true);
    }
    // Builds the expected reply from the engine's list as it stands at the call, so call it after
    // the command has run. It cannot show that the list itself is right; the tests check that
    // separately.
    Json changed(const char* what, const std::string& name) const
    {
        Json list = Json::array();
        for (const WatchedApp& app : engine->config->watchedApps)
            list.push_back(app.name);
        return success({{what, name}, {"watch_list", list}});
    }
};

TEST_F(ListCommandsTest, WatchingAddsTheAppANameResolvesToOrElseABareName)
{
    // 64 characters is the longest bare name accepted; the same text with one more is refused
    // below.
    const std::string longest(64, 'x');
    const WatchedApp chrome{chromeBundle, "Google Chrome"};
    const WatchedApp ffmpeg{"ffmpeg", "ffmpeg"};
    const WatchedApp bare{longest, longest};
    // The steps build on one another, so each row gives the whole list after it. " chrome\t" is
    // trimmed and finds Google Chrome by part of its name. "ffmpeg" matches no app and is kept as
    // a bare name, serving as both path and name.
    const struct {
        Json args;
        std::string added;
        std::vector<WatchedApp> after;
    } adds[] = {
        {{{"app", " chrome\t"}}, "Google Chrome", {chrome}},
        {{{"app", "Google Chrome"}, {"remove", false}}, "Google Chrome", {chrome}},   // once only
        {{{"app", "ffmpeg"}}, "ffmpeg", {chrome, ffmpeg}},
        {{{"app", longest}}, longest, {chrome, ffmpeg, bare}},
    };
    for (const auto& [args, added, after] : adds) {
        // Kept in a variable so that the command runs before changed() reads the list. As
        // arguments of one call, the two could be evaluated in either order.
        const auto reply = replyNow("watch", args);
        EXPECT_EQ(engine->config->watchedApps, after) << args.dump();
        EXPECT_EQ(reply, changed("added", added)) << args.dump();
    }
    // A name with a slash is not taken as a bare name, and neither is one of 65 characters.
    for (const std::string& text : std::vector<std::string>{"tools/ffmpeg", longest + "x"})
        EXPECT_EQ(replyNow("watch", {{"app", text}}), failure("Couldn't find " + text));
    // A name that is blank once trimmed, or that is not text, counts as missing.
    for (const Json& args : {Json::object(), Json{{"app", " \t "}}, Json{{"app", 42}}})
        EXPECT_EQ(replyNow("watch", args), failure("needs app")) << args.dump();
    EXPECT_EQ(engine->config->watchedApps, (std::vector{chrome, ffmpeg, bare})) << "refusals change nothing";
}

TEST_F(ListCommandsTest, RemovingMatchesTheListBeforeItResolvesTheName)
{
    const WatchedApp chrome{chromeBundle, "Google Chrome"};
    // Blender is neither running nor installed here, so only a match against the list itself can
    // find it. Resolving the name first would make such an entry impossible to remove.
    const WatchedApp blender{"/Applications/Blender.app", "Blender 4"};
    const WatchedApp ffmpeg{"ffmpeg", "ffmpeg"};
    const struct {
        const char* text;
        const char* removed;
    } removals[] = {
        // By name, letter case aside; by id, exactly; by the bundle folder's name, whatever the entry's name.
        {"GOOGLE chrome", "Google Chrome"},
        {"/Applications/Google Chrome.app", "Google Chrome"},
        {"blender", "Blender 4"},
        {" FFmpeg ", "ffmpeg"},
        // Resolved to the running app, then equal to the entry.
        {"chrom", "Google Chrome"},
    };
    for (const auto& [text, removed] : removals) {
        // Filled again for each case, because each removes one of the three entries and must leave
        // two.
        watched({chrome, blender, ffmpeg});
        const auto reply = replyNow("watch", {{"app", text}, {"remove", "yes"}});
        EXPECT_EQ(reply, changed("removed", removed)) << text;
        EXPECT_EQ(engine->config->watchedApps.size(), 2u) << text;
    }
    watched({chrome});
    // Two different failures: "slack" resolves to an app that is not listed, and the message uses
    // its proper name; "tools/ffmpeg" is neither listed nor resolved, so the text comes back as
    // typed.
    EXPECT_EQ(replyNow("watch", {{"app", "slack"}, {"remove", true}}), failure("Slack isn't on the list"));
    EXPECT_EQ(replyNow("watch", {{"app", "tools/ffmpeg"}, {"remove", true}}), failure("Couldn't find tools/ffmpeg"));
    EXPECT_EQ(engine->config->watchedApps, std::vector{chrome});
}

TEST_F(ListCommandsTest, AnAppsOwnRuleIsKeptByItsBundleIdentifier)
{
    // The rule word is taken in any letter case and answered in lower case. The key is the
    // identifier, not the name or the path.
    EXPECT_TRUE(succeeds("rule", {{"app", "Slack"}, {"rule", "Pause"}}, {{"app", "Slack"}, {"rule", "pause"}}));
    EXPECT_EQ(engine->config->appRules, (std::map<std::string, AppRule>{{slackId, AppRule::pause}}));

    // The "slow" in the replies below is what this preset gives Slack, so another preset would
    // break them.
    ASSERT_EQ(engine->config->preset, Preset::balanced);
    // Resetting removes the entry instead of storing a default, and the reply names the rule that
    // applies from then on.
    EXPECT_TRUE(succeeds("rule", {{"app", "slack"}, {"rule", "reset"}},
                         {{"app", "Slack"}, {"rule", "slow (preset default)"}}));
    EXPECT_TRUE(engine->config->appRules.empty());
    EXPECT_TRUE(succeeds("rule", {{"app", "slack"}, {"rule", "DEFAULT"}},
                         {{"app", "Slack"}, {"rule", "slow (preset default)"}}))
        << "resetting an app without a rule";

    // Without a bundle identifier there is no key to keep a rule under, so Tool is refused
    // although it is found. A missing app shows as "?", and a missing rule gets the same message
    // as an unknown one.
    const struct {
        Json args;
        std::string error;
    } refusals[] = {
        {{{"app", "/Users/me/Build/Tool.app"}, {"rule", "pause"}}, "Tool has no bundle id"},
        {{{"rule", "pause"}}, "Couldn't find an app called ?"},
        {{{"app", "Nowhere"}, {"rule", "pause"}}, "Couldn't find an app called Nowhere"},
        {{{"app", "Slack"}, {"rule", "fast"}}, "rule must be leave, slow, pause or default"},
        {{{"app", "Slack"}}, "rule must be leave, slow, pause or default"},
    };
    for (const auto& [args, error] : refusals)
        EXPECT_EQ(replyNow("rule", args), failure(error)) << args.dump();
    EXPECT_TRUE(engine->config->appRules.empty());
}

TEST_F(ListCommandsTest, TrackingWorksForRunningKindsAndThoseShownOnly)
{
    engine->sessions = {testing::agentSession("codex", "Codex", now())};
    using Kinds = std::vector<std::string>;
    // trackOnly lists the kinds that are shown but do not keep the Mac awake, so keeps works in
    // reverse: "off" or false adds the kind, "yes" removes it. Without keeps the command toggles.
    // The steps share one config, and the repeated false shows that a kind is not added twice.
    const struct {
        Json args;
        Kinds after;
    } steps[] = {
        {{{"agent", "codex"}}, {"codex"}},
        {{{"agent", "codex"}}, {}},
        {{{"agent", "codex"}, {"keeps", "off"}}, {"codex"}},
        {{{"agent", "codex"}, {"keeps", false}}, {"codex"}},
        {{{"agent", "codex"}, {"keeps", "yes"}}, {}},
    };
    for (const auto& [args, after] : steps) {
        EXPECT_TRUE(succeeds("track", args)) << args.dump();
        EXPECT_EQ(engine->config->trackOnly, after) << args.dump();
    }

    // Puts a kind on the list that has no session. Being listed is enough for track to accept it,
    // but once that call has removed it, the same name is refused.
    Config next = engine->config.get();
    next.trackOnly = {"aider"};
    engine->apply(std::move(next), true);
    EXPECT_TRUE(succeeds("track", {{"agent", "aider"}, {"keeps", true}})) << "shown only, not running";
    EXPECT_EQ(engine->config->trackOnly, Kinds{});
    EXPECT_EQ(replyNow("track", {{"agent", "aider"}}), failure("no agent aider is running"));
    // A missing agent and one that is not text are both shown as "?".
    EXPECT_EQ(replyNow("track", Json::object()), failure("no agent ? is running"));
    EXPECT_EQ(replyNow("track", {{"agent", 7}}), failure("no agent ? is running"));
}

} // namespace
} // namespace quorvello
