// `run`, `doctor` and `rescue` through the command-line link against the real app installed on an emulated machine
// of the test's own.
#include "InstalledApp.h"

#include "core/Files.h"
#include "core/Json.h"
#include "platform/Procs.h"
#include "support/Eventually.h"
#include "support/RescueSentences.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace quorvello {
namespace {

using namespace testing::prelude;
using namespace testing::rescueSays;

class RecoveryAgainstApp : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        // A wrapped command left behind by a killed wrapper comes to this process, which reaps it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        setUp();
    }

    // The holds of the status reply: each hold's reason and pid.
    std::vector<std::pair<std::string, pid_t>> holds() const
    {
        const auto reply = JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json());
        std::vector<std::pair<std::string, pid_t>> found;
        for (const Json& hold : reply.value("holds", Json::array()))
            found.emplace_back(hold.value("reason", ""), hold.value("pid", 0));
        return found;
    }
    bool holdsAre(const std::vector<std::pair<std::string, pid_t>>& expected) const
    {
        return eventually([&] { return holds() == expected; });
    }
    // `quorvello run --reason build -- sleep 30` in the background.
    std::unique_ptr<ChildProcess> wrapSleep() const
    {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            machine.path("/usr/local/bin/quorvello"), "run", "--reason", "build", "--", "sleep", "30"});
    }
    // The command that a wrapper runs.
    static pid_t commandOf(pid_t wrapper)
    {
        pid_t child = 0;
        eventually([&] {
            std::istringstream(Files::read("/proc/" + std::to_string(wrapper) + "/task/" + std::to_string(wrapper) +
                                           "/children")
                                   .value_or("")) >>
                child;
            return child > 0 && Procs::path(child).value_or("").ends_with("/sleep");
        });
        return child;
    }
    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
};

TEST_F(RecoveryAgainstApp, RunHoldsDoctorTellsRescuePutsBack)
{
    auto app = startActive();

    const auto doctor = quorvello({"doctor"});
    EXPECT_EQ(doctor.status, 0);
    EXPECT_NE(doctor.out.find("App: running\n"
                              "Watchdog: running\n"
                              "Sleep permission: set up\n"
                              "Sleep switched off right now: no\n"
                              "Changes Quorvello has made right now: none\n"
                              "Status: "),
              std::string::npos)
        << doctor.out;

    // While the command runs the machine is held for it; when it ends its wrapper releases the hold at once.
    {
        const auto wrapper = wrapSleep();
        const pid_t command = commandOf(wrapper->pid());
        ASSERT_GT(command, 0);
        EXPECT_TRUE(holdsAre({{"build", command}}));
        EXPECT_TRUE(sleepDisabled());
        ::kill(command, SIGTERM);
        EXPECT_EQ(wrapper->exitStatus(), 128 + SIGTERM);
        EXPECT_EQ(holds(), (std::vector<std::pair<std::string, pid_t>>{}));
    }

    // A wrapper killed outright leaves only the command's hold, which goes with the command.
    {
        const auto wrapper = wrapSleep();
        const pid_t command = commandOf(wrapper->pid());
        ASSERT_GT(command, 0);
        EXPECT_TRUE(holdsAre({{"build", command}}));
        wrapper->signal(SIGKILL);
        EXPECT_EQ(wrapper->exitStatus(), 128 + SIGKILL);
        EXPECT_EQ(holds(), (std::vector<std::pair<std::string, pid_t>>{{"build", command}}));
        ::kill(command, SIGKILL);
        ::waitpid(command, nullptr, 0);
        EXPECT_TRUE(holdsAre({}));
    }

    // The app holds sleep off with the lid closed and has paused an app of the person's: rescue has the app quit,
    // which puts everything back.
    Launched launched;
    const pid_t mail = openApp(testing::idleProgram(), "Mail", launched);
    ASSERT_GT(mail, 0);
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"on"}).status, 0);
    ASSERT_TRUE(eventually([&] { return sleepDisabled(); }));
    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    ASSERT_TRUE(eventually([&] { return stopped(mail); }));
    const auto rescue = quorvello({"rescue"});
    EXPECT_EQ(rescue.status, 0);
    EXPECT_EQ(rescue.out, allBack);
    EXPECT_EQ(app->exitStatus(), 0) << "the app quit";
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(eventually([&] { return !stopped(mail); }));
    ASSERT_EQ(machine.control({"lid", "open"}).code, 0);

    // An app that is stopped does not quit: rescue puts back what it can and says the app still runs.
    app = startActive();
    ASSERT_EQ(quorvello({"on"}).status, 0);
    ASSERT_TRUE(eventually([&] { return sleepDisabled(); }));
    app->stop();
    const auto stopped = quorvello({"rescue"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, stillRuns);
    EXPECT_FALSE(sleepDisabled());
}

} // namespace
} // namespace quorvello
