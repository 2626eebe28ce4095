// The battery and whole-machine readings of the real app, installed and set up on an emulated machine of the
// test's own, as the command-line tool reports them, and what reading them costs.
#include "InstalledApp.h"

#include "core/Json.h"
#include "core/UniqueFd.h"
#include "platform/Heartbeat.h"
#include "platform/Registry.h"
#include "support/Eventually.h"
#include "support/InotifyShortage.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The reports of inotify about one file of a folder, counted.
class FileReports {
public:
    FileReports(const std::filesystem::path& file, std::uint32_t events)
        : name_(file.filename().string()), inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching_ = inotify_ && ::inotify_add_watch(inotify_.get(), file.parent_path().c_str(), events) >= 0;
    }
    // False when the user had no instance or watch left for it.
    bool watching() const { return watching_; }
    // How many reports about the file arrived since the last call.
    int take()
    {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (ssize_t length; (length = ::read(inotify_.get(), buffer, sizeof buffer)) > 0;)
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                count += event->len > 0 && name_ == event->name;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    std::string name_;
    UniqueFd inotify_;
    bool watching_ = false;
};

class ReadingsAgainstApp : public testing::SetUpApp {
protected:
    void SetUp() override
    {
        SetUpApp::SetUp();
        if (!IsSkipped())
            app = startActive();
    }
    Json status() const
    {
        const auto result = quorvello({"status", "--json"});
        EXPECT_EQ(result.status, 0) << result.err;
        return JsonText::parse(result.out).value_or(Json());
    }

    std::unique_ptr<testing::ChildProcess> app;
};

TEST_F(ReadingsAgainstApp, TheMachinesDrawAndAPowerChangeWhileHeldReachTheStatus)
{
    control({"battery", "load", "8500"});
    EXPECT_EQ(status().value("system_watts", Json()), Json(8.5)) << "the controller's load now";
    control({"battery", "load", "12000"});
    control({"battery", "update"});
    EXPECT_EQ(status().value("system_watts", Json()), Json(12.0)) << "the average over the controller's totals";

    const auto on = quorvello({"on"});
    ASSERT_EQ(on.status, 0) << on.err;
    ASSERT_TRUE(eventually([] { return Registry::sleepDisabled(); }));
    EXPECT_FALSE(status().contains("warning"));
    control({"knob", "pmset.disablesleep", "fail"});
    control({"battery", "charger", "on"});
    const Json changed = status();
    EXPECT_EQ(changed.value("warning", ""), "macOS didn't keep sleep switched off after the power change");
    EXPECT_EQ(changed.value("keeping_awake", false), true) << "the hold stays";
}

// Every reading of the machine (the lid angle once a second, the battery, the displays) comes from its state as last
// read: the idle app opens the state file only after it changed, once for all its readers.
TEST_F(ReadingsAgainstApp, TheIdleAppReadsTheMachinesStateOnlyAfterItChanged)
{
    FileReports opens(machine.machine().stateFile(), IN_OPEN);
    FileReports beats(Heartbeat::file(), IN_MOVED_TO);
    // An app without change notices reads the state at every call, as it must.
    if (!opens.watching() || !beats.watching() || testing::inotifyInstancesOf(app->pid()) == 0)
        GTEST_SKIP() << "the user has no inotify instance left";
    const auto ticks = [&beats](int count) {
        int seen = 0;
        return eventually([&] { return (seen += beats.take()) >= count; });
    };
    // Past the first ticks' checks, which run the machine's tools.
    ASSERT_TRUE(ticks(3));
    opens.take();
    ASSERT_TRUE(ticks(2));
    EXPECT_EQ(opens.take(), 0) << "two ticks of the idle app";

    // A change by this process, which reads the state once to make it.
    ASSERT_TRUE(machine.machine().update([](MachineState& state) { state.setBatteryPercent(79); }));
    ASSERT_TRUE(ticks(1));
    EXPECT_EQ(opens.take(), 2) << "this process's reading and the app's";
}

} // namespace
} // namespace quorvello
