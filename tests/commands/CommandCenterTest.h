#pragma once

#include "commands/CommandCenter.h"
#include "commands/RecordingControls.h"
#include "engine/EngineTest.h"

#include <optional>

namespace quorvello::testing {

// A command center on virtual time, serving a passive engine whose setup works, so that every decision shows in
// `holding` without touching the system.
struct CommandCenterTest : EngineTest {
    std::shared_ptr<Engine> engine = deciding();
    RecordingControls controls{loop};
    std::shared_ptr<CommandCenter> center = CommandCenter::create(engine, controls, loop);

    // The reply given before handle() returned; nothing when none was.
    std::optional<Json> replyNow(const std::string& cmd, const Json& args = Json::object())
    {
        std::optional<Json> reply;
        center->handle(cmd, args, [&](const Json& given) { reply = given; });
        return reply;
    }
    // The reply, given at once or while up to ten seconds pass (a savings measurement takes about seven).
    Json answer(const std::string& cmd, const Json& args = Json::object())
    {
        auto reply = std::make_shared<std::optional<Json>>();
        center->handle(cmd, args, [reply](const Json& given) { *reply = given; });
        for (int step = 0; step < 100 && !*reply; ++step)
            loop.advance(std::chrono::milliseconds(100));
        return reply->value_or(Json());
    }
    // Whether the command succeeds at once with these keys of its own, and the status line in force after it.
    ::testing::AssertionResult succeeds(const std::string& cmd, const Json& args = Json::object(),
                                        const Json& keys = Json::object())
    {
        const auto reply = replyNow(cmd, args);
        const Json expected = success(keys);
        if (reply == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << cmd << " " << args.dump() << " replied "
                                             << (reply ? reply->dump() : "nothing") << ", not " << expected.dump();
    }
    static Json failure(const std::string& text) { return {{"ok", false}, {"error", text}}; }
    Json success(Json dict = Json::object()) const
    {
        dict["ok"] = true;
        dict["status"] = engine->statusLine();
        return dict;
    }
};

} // namespace quorvello::testing
