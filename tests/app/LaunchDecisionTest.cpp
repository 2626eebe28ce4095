/*
 * Pins down how a starting copy of the app chooses between becoming active, waiting for the lock,
 * staying passive and handing over to a copy already running. What is known of the launch is
 * gathered in one Facts value. Launch::triesLock judges from it alone whether the lock is to be
 * tried, and Launch::decide takes the same facts together with whether the lock is held. Each row
 * of the table builds its facts with facts(), changes single fields through with() where needed,
 * and is checked against both functions.
 */
#include "app/LaunchDecision.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using Launch::Outcome;
using Launch::Peer;

const std::string installed = "/Applications/Quorvello.app";
const std::string elsewhere = "/Users/me/build/Quorvello.app";

Launch::Facts facts(std::string bundle, std::vector<Peer> peers = {})
{
    Launch::Facts f;
    f.bundlePath = std::move(bundle);
    f.applications = "/Applications";
    f.peers = std::move(peers);
    return f;
}

// Works on its own copy of the facts, so a row can change fields in place and still be written as
// one expression.
template <typename Change>
Launch::Facts with(Launch::Facts f, Change change)
{
    change(f);
    return f;
}

TEST(LaunchDecision, EachLaunchEndsAsTheTableSays)
{
    struct Case {
        const char* what;
        Launch::Facts facts;
        // False stands for two situations: the lock was tried and refused, or, where triesLock is
        // false, it was never tried. So no row has the lock held without trying it.
        bool lockHeld;
        bool triesLock;
        Outcome outcome;
    };
    // The flag says whether the peer's bundle still exists. A row below sets it to false, and that
    // peer no longer counts.
    const Peer runningInstalled{installed, true};
    const Peer runningElsewhere{elsewhere, true};
    const auto installedExists = [](Launch::Facts& f) { f.installedCopyExists = true; };
    // Neighbouring rows often differ in one fact, which is then what turns the outcome. The folder
    // is matched in two ways: an installed copy ignores a peer in /Applications2 and becomes
    // active, while a copy elsewhere hands over to that same peer.
    const std::vector<Case> cases = {
        {"installed copy, alone, lock taken", facts(installed), true, true, Outcome::active},
        {"installed copy, alone, lock refused", facts(installed), false, true, Outcome::waitForLock},
        {"installed copy with an installed copy running", facts(installed, {runningInstalled}), true, true,
         Outcome::handOver},
        {"the same with an argument", with(facts(installed, {runningInstalled}), [](auto& f) { f.argumentCount = 2; }),
         false, true, Outcome::waitForLock},
        {"installed copy: a copy running elsewhere does not count", facts(installed, {runningElsewhere}), true, true,
         Outcome::active},
        {"installed copy: a running copy whose bundle is gone does not count",
         facts(installed, {{installed, false}}), true, true, Outcome::active},
        {"installed copy: the peer filter wants the slash", facts(installed, {{"/Applications2/Q.app", true}}), true,
         true, Outcome::active},
        {"installed copy: previews and QUORVELLO_ACTIVE do not matter",
         with(facts(installed), [](auto& f) {
             f.previews = "1";
             f.installedCopyExists = true;
         }),
         true, true, Outcome::active},
        {"copy elsewhere, nothing installed, alone, lock taken", facts(elsewhere), true, true, Outcome::active},
        {"copy elsewhere, lock refused", facts(elsewhere), false, true, Outcome::passive},
        {"copy elsewhere while the installed copy exists", with(facts(elsewhere), installedExists), false, false,
         Outcome::passive},
        {"the same with the installed copy running: hands over",
         with(facts(elsewhere, {runningInstalled}), installedExists), false, false, Outcome::handOver},
        {"the same with two arguments: stays passive",
         with(facts(elsewhere, {runningInstalled}), [](auto& f) {
             // The argument alone makes the difference here: the row before has the same peer and
             // the same installed copy, and hands over.
             f.installedCopyExists = true;
             f.argumentCount = 2;
         }),
         false, false, Outcome::passive},
        {"the hand-over takes /Applications without the slash", facts(elsewhere, {{"/Applications2/Q.app", true}}),
         false, true, Outcome::handOver},
        {"a copy running elsewhere is a peer of a copy elsewhere", facts(elsewhere, {runningElsewhere}), true, true,
         Outcome::passive},
        {"a bundle that is the applications folder itself is not in it",
         facts("/Applications", {runningInstalled}), true, true, Outcome::handOver},
        {"QUORVELLO_ACTIVE=1 takes the lock although the installed copy exists",
         with(facts(elsewhere), [](auto& f) {
             f.installedCopyExists = true;
             f.forceActive = "1";
         }),
         true, true, Outcome::active},
        {"QUORVELLO_ACTIVE other than 1", with(facts(elsewhere), [](auto& f) {
             // Only the exact text "1" forces the lock to be tried; with "yes" the existing
             // installed copy keeps this one passive, as if nothing were set.
             f.installedCopyExists = true;
             f.forceActive = "yes";
         }),
         false, false, Outcome::passive},
        {"preview: never hands over", with(facts(elsewhere, {runningInstalled}), [](auto& f) { f.previews = "1"; }),
         false, false, Outcome::passive},
        {"preview through the inserted libraries",
         with(facts(elsewhere), [](auto& f) { f.insertedLibraries = "/x/libfoo__preview.dylib"; }), false, false,
         Outcome::passive},
        {"previews other than 1", with(facts(elsewhere), [](auto& f) { f.previews = "true"; }), true, true,
         Outcome::active},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Launch::triesLock(c.facts), c.triesLock) << c.what;
        EXPECT_EQ(Launch::decide(c.facts, c.lockHeld), c.outcome) << c.what;
    }
}

// A bare prefix test would take all three paths, as each begins with "/Applications". Only the
// first goes on with a slash, so the folder itself and a folder whose name merely starts the same
// are outside.
TEST(LaunchDecision, TheApplicationsFolderNeedsItsSlash)
{
    EXPECT_TRUE(Launch::inApplications(facts("/Applications/Quorvello.app")));
    EXPECT_FALSE(Launch::inApplications(facts("/Applications")));
    EXPECT_FALSE(Launch::inApplications(facts("/ApplicationsOld/Quorvello.app")));
}

} // namespace
} // namespace quorvello
