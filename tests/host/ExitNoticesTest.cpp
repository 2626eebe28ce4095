// The exit notices of the processes followed, while a child forked meanwhile shares the watch's descriptors, as every
// child the app forks does until it runs its program.
#include "host/ExitNotices.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvello {
namespace {

bool has(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::ranges::find(pids, pid) != pids.end();
}

// A forked child that shares every descriptor of the process, ended and reaped at the end of its life.
class SharingChild {
public:
    SharingChild() : pid_(::fork())
    {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~SharingChild()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    SharingChild(const SharingChild&) = delete;
    SharingChild& operator=(const SharingChild&) = delete;

private:
    pid_t pid_;
};

// A process let go while a forked child shares its pidfd tells nothing when it ends, however it was let go, and the
// watch goes on telling the ends of those it still follows.
TEST(ExitNotices, AProcessLetGoWhileAForkedChildSharesItsDescriptorTellsNothingOnItsEnd)
{
    const struct {
        const char* how;
        std::function<void(ExitNotices&, const ProcessTable::Entry& kept)> letGo;
    } cases[] = {
        {"no longer listed", [](ExitNotices& notices, const ProcessTable::Entry& kept) { notices.keepOnly({&kept, 1}); }},
        {"every process let go", [](ExitNotices& notices, const ProcessTable::Entry&) { notices.clear(); }},
        {"no room left", [](ExitNotices& notices, const ProcessTable::Entry&) { notices.limitTo(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ExitNotices notices;
        ASSERT_TRUE(notices.limitTo(8));
        testing::ChildProcess letGo;
        testing::ChildProcess kept;
        const ProcessTable::Entry followed[] = {{letGo.pid(), 0}, {kept.pid(), 0}};
        ASSERT_TRUE(notices.follow(followed));
        {
            const SharingChild sharing;
            c.letGo(notices, followed[1]);
            letGo.kill();
            std::vector<pid_t> gone;
            ASSERT_NO_THROW(gone = notices.gone());
            EXPECT_FALSE(has(gone, followed[0].pid));
        }
        ASSERT_TRUE(notices.follow({&followed[1], 1}));
        kept.kill();
        std::vector<pid_t> gone;
        ASSERT_NO_THROW(gone = notices.gone());
        EXPECT_TRUE(has(gone, followed[1].pid));
    }
}

} // namespace
} // namespace quorvello
