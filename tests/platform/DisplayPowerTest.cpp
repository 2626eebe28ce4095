/*
 * Runs the built-in display's switching and dimming against a fake display configuration and a
 * temporary home, then checks what the fake was told and which record file is left. Turning off or
 * dimming must leave a record of what to put back, and the restoring call removes that record once
 * it has succeeded. A failed restore therefore keeps its record, while a dim that fails leaves
 * none. Most tables build a new Screens for each case; the others reuse the fixture's displays and
 * reset what they compare.
 */
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"

#include "core/Numbers.h"
#include "host/Fakes.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace quorvello {
namespace {

using testing::readText;
using testing::runPython;
using testing::TempHome;
using testing::writeText;
using Switch = FakeDisplayConfiguration::Switch;

// A state folder of its own and a machine whose built-in display 1 is online after an external display 2, its
// brightness 0.75.
struct Screens {
    Screens()
    {
        // The external display comes first on purpose: code that took the first entry instead of
        // looking at the built-in flag would pick 2.
        displays.online = std::vector<ListedDisplay>{{2, false}, {1, true}};
        // 0.75 has an exact binary form, so the tests can compare it with == and expect the text
        // "0.75".
        displays.level = 0.75f;
    }

    TempHome home;
    FakeDisplayConfiguration displays;
    // Holds a pointer to `displays`, so it must be declared after it: it is then built later and
    // destroyed earlier.
    ScopedHost host{{.displayConfiguration = &displays}};
};

// What a case changes of a fresh machine before it runs.
using Arrange = std::function<void(FakeDisplayConfiguration&)>;

// Takes the displays only to fit Arrange. It acts on the temporary home in force, so the case's
// Screens must exist before it is called.
void unwritableStateFolder(FakeDisplayConfiguration&)
{
    TempHome::blockStateFolder();
}

void noBuiltInDisplay(FakeDisplayConfiguration& displays)
{
    displays.online = std::vector<ListedDisplay>{{2, false}};
}

// Inheriting Screens lets the tests use `displays` directly, while the tables can still build a
// separate Screens for a case.
class DisplayPowerTest : public ::testing::Test, protected Screens {};

TEST_F(DisplayPowerTest, TheBuiltInScreenGoesOffOnlyWithItsRecord)
{
    EXPECT_EQ(DisplayPower::builtIn(), 1u);
    EXPECT_TRUE(DisplayPower::turnOffBuiltIn());
    EXPECT_EQ(readText(DisplayPower::marker()), "1");
    EXPECT_EQ(displays.switches, (std::vector<Switch>{{1, false}}));

    EXPECT_TRUE(DisplayPower::restoreBuiltIn());
    EXPECT_FALSE(StateFiles::exists(DisplayPower::marker()));
    EXPECT_EQ(displays.switches.back(), (Switch{1, true}));

    // `off` is the returned value, `recordLeft` says whether the marker remains, and `switches`
    // counts the switch calls the fake noted. A count of 0 shows that the attempt ended before any
    // switch was noted, as with a record that cannot be written.
    struct Case {
        const char* name;
        Arrange arrange;
        bool off;
        bool recordLeft;
        std::size_t switches;
    };
    const Case cases[] = {
        {"an unknown display counts as switched", [](auto& d) { d.switchResult = 1001; }, true, true, 1},
        {"a failed switch takes its record back", [](auto& d) { d.switchResult = 1000; }, false, false, 1},
        {"a failed switch keeps the record of a screen still off",
         [](auto& d) {
             d.switchResult = 1000;
             // Stands for an earlier switch that worked. The screen may still be off, so a second,
             // failing attempt must not delete the only note of what to turn on again.
             writeText(DisplayPower::marker(), "1");
         },
         false, true, 1},
        {"no way to switch", [](auto& d) { d.switchResult.reset(); }, false, false, 0},
        {"no built-in display", noBuiltInDisplay, false, false, 0},
        {"no display list", [](auto& d) { d.online.reset(); }, false, false, 0},
        {"a record that cannot be written", unwritableStateFolder, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before `arrange`, which may write into the new home or block its state folder. It
        // ends with the iteration, so no record reaches the next case.
        Screens fresh;
        c.arrange(fresh.displays);
        EXPECT_EQ(DisplayPower::turnOffBuiltIn(), c.off);
        EXPECT_EQ(StateFiles::exists(DisplayPower::marker()), c.recordLeft);
        EXPECT_EQ(fresh.displays.switches.size(), c.switches);
    }
}

TEST_F(DisplayPowerTest, SwitchingBackOnUsesTheBuiltInDisplayElseTheRecordedOne)
{
    // Without a record there is nothing to put back, and that counts as success.
    EXPECT_TRUE(DisplayPower::restoreBuiltIn());
    EXPECT_TRUE(displays.switches.empty()) << "no record: nothing is called";

    struct Case {
        const char* name;
        const char* record;
        std::optional<std::vector<ListedDisplay>> online;
        int result;
        bool restored;
        std::vector<Switch> switches;
    };
    const std::vector<ListedDisplay> external{{2, false}};
    // A built-in display that is online wins over the recorded id: record 5 with display 1 online
    // switches 1. Otherwise the record is used, with white space around it allowed. 4294967296 is
    // 2^32, one more than 32 bits hold; cut to 32 bits it would become display 0, so it must be
    // refused without a switch.
    const Case cases[] = {
        {"the built-in display found now", "5", std::vector<ListedDisplay>{{2, false}, {1, true}}, 0, true,
         {{1, true}}},
        {"no built-in display online: the recorded one", " 5\n", external, 0, true, {{5, true}}},
        {"no display list: the recorded one", "5", std::nullopt, 0, true, {{5, true}}},
        {"an unknown display counts as switched", "5", external, 1001, true, {{5, true}}},
        {"a failed switch keeps the record", "5", external, 1000, false, {{5, true}}},
        {"neither display", "x", external, 0, false, {}},
        {"a record beyond 32 bits", "4294967296", external, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(DisplayPower::marker(), c.record);
        displays.online = c.online;
        displays.switchResult = c.result;
        // These cases share the fixture's displays, so the calls of the case before must be
        // dropped first.
        displays.switches.clear();
        EXPECT_EQ(DisplayPower::restoreBuiltIn(), c.restored);
        EXPECT_EQ(StateFiles::exists(DisplayPower::marker()), !c.restored);
        EXPECT_EQ(displays.switches, c.switches);
    }
}

TEST_F(DisplayPowerTest, TheSessionIsLockedOnlyByTheBoolTrue)
{
    EXPECT_FALSE(DisplayPower::sessionLocked()) << "no session";
    // Only a real boolean under the right key counts: the number 1, the text "true", another key
    // and a list holding true must all read as not locked.
    const std::pair<Json, bool> cases[] = {
        {{{"CGSSessionScreenIsLocked", true}}, true},    {{{"CGSSessionScreenIsLocked", false}}, false},
        {{{"CGSSessionScreenIsLocked", 1}}, false},      {{{"CGSSessionScreenIsLocked", "true"}}, false},
        {{{"kCGSSessionOnConsoleKey", true}}, false},    {Json::array({true}), false},
    };
    for (const auto& [session, locked] : cases) {
        displays.session = session;
        EXPECT_EQ(DisplayPower::sessionLocked(), locked) << session;
    }
}

TEST_F(DisplayPowerTest, DimmingRecordsTheBrightnessBeforeTheFirstDim)
{
    EXPECT_EQ(Brightness::get(), 0.75f);
    EXPECT_TRUE(Brightness::dimForClosedLid());
    EXPECT_EQ(readText(Brightness::marker()), "0.75");
    EXPECT_EQ(displays.level, 0.0f);
    // The level is 0 by now. Recording it again would replace 0.75, and restoring would then have
    // lost the user's brightness.
    EXPECT_TRUE(Brightness::dimForClosedLid());
    EXPECT_EQ(readText(Brightness::marker()), "0.75") << "the second dim keeps the first brightness";

    Brightness::restore();
    EXPECT_EQ(displays.level, 0.75f);
    EXPECT_FALSE(StateFiles::exists(Brightness::marker()));

    struct Case {
        const char* name;
        Arrange arrange;
        // Calls that reached the fake: a refused setting is noted as 1 attempt, the other failures
        // end with none.
        std::size_t sets;
    };
    const Case cases[] = {
        {"no brightness to record", [](auto& d) { d.level.reset(); }, 0},
        {"a record that cannot be written", unwritableStateFolder, 0},
        {"no built-in display", noBuiltInDisplay, 0},
        {"no way to set it", [](auto& d) { d.setResult.reset(); }, 0},
        {"a refused setting", [](auto& d) { d.setResult = 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screens fresh;
        c.arrange(fresh.displays);
        EXPECT_FALSE(Brightness::dimForClosedLid());
        EXPECT_FALSE(StateFiles::exists(Brightness::marker())) << "no record of a dim that did not happen";
        EXPECT_EQ(fresh.displays.levelsSet.size(), c.sets);
    }
}

TEST_F(DisplayPowerTest, TheRecordedBrightnessIsPutBackWithinReason)
{
    // Values above 1 are cut to 1, so 1.7 gives 1.0. Text that is not wholly a number, NaN, and
    // levels as low as 0.02 give 0.5 instead, so that the screen does not come back dark; 0.3 is
    // kept as it is.
    const std::pair<const char*, float> cases[] = {
        {"0.75", 0.75f}, {" 0.3\n", 0.3f}, {"1.7", 1.0f}, {"0.01", 0.5f}, {"0.02", 0.5f},
        {"0", 0.5f},     {"x", 0.5f},      {"", 0.5f},    {"nan", 0.5f},  {"0.75 lumens", 0.5f},
    };
    for (const auto& [record, level] : cases) {
        writeText(Brightness::marker(), record);
        Brightness::restore();
        EXPECT_EQ(displays.levelsSet.back(), level) << record;
        EXPECT_FALSE(StateFiles::exists(Brightness::marker())) << record;
    }

    // A brightness that cannot be put back keeps its record for a later try.
    const std::pair<const char*, Arrange> kept[] = {
        {"a refused setting", [](auto& d) { d.setResult = 1; }},
        {"no way to set it", [](auto& d) { d.setResult.reset(); }},
        {"no built-in display", noBuiltInDisplay},
    };
    for (const auto& [name, arrange] : kept) {
        SCOPED_TRACE(name);
        Screens fresh;
        arrange(fresh.displays);
        writeText(Brightness::marker(), "0.75");
        Brightness::restore();
        EXPECT_TRUE(StateFiles::exists(Brightness::marker()));
        EXPECT_EQ(fresh.displays.level, 0.75f) << "unchanged";
    }

    // The loop's own machines are gone, so the fixture's displays and home are in force again, and
    // its last record was removed by the first table.
    displays.levelsSet.clear();
    Brightness::restore();
    EXPECT_TRUE(displays.levelsSet.empty()) << "no record: nothing is set";
}

TEST_F(DisplayPowerTest, TheRecordIsTheShortestTextThatReadsBackAsTheSame32BitValue)
{
    EXPECT_EQ(Brightness::recorded(0.5f), "0.5");
    EXPECT_EQ(Brightness::recorded(1.0f), "1.0");
    EXPECT_EQ(Brightness::recorded(0.0f), "0.0");
    EXPECT_EQ(Brightness::recorded(0.1f), "0.1");

    // Includes values that short decimals miss: 0.99999994f is the largest float below 1, and six
    // digits would round it to 1.
    const float levels[] = {0.1f, 0.3f, 1.0f / 3, 0.7f, 0.123456789f, 1e-5f, 0.99999994f, 0.0f, 1.0f};
    std::vector<std::string> recorded;
    std::string expected;
    for (float level : levels) {
        recorded.push_back(Brightness::recorded(level));
        // Compares bit patterns, not printed numbers. On a little-endian machine 0.5f lies in
        // memory as 00 00 00 3f and gives "0000003f", which is what Python's '<f' packing gives
        // for the text "0.5".
        unsigned char bytes[sizeof level];
        std::memcpy(bytes, &level, sizeof level);
        static const char hex[] = "0123456789abcdef";
        for (unsigned char byte : bytes)
            expected += {hex[byte >> 4], hex[byte & 15]};
        expected += "\n";
    }
    const auto python = runPython("import struct, sys\n"
                                  "for text in sys.argv[1:]:\n"
                                  "    print(struct.pack('<f', float(text)).hex())\n",
                                  recorded);
    ASSERT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, expected);
}

} // namespace
} // namespace quorvello
