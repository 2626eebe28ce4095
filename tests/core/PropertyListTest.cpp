/*
 * Checks the translation between XML property lists and Json in both directions. Parsing is
 * compared with a value written out by hand, and malformed lists must give an empty result.
 * Writing is checked twice, by the parser here and by Python's plistlib, since a mistake shared by
 * the writer and the parser would cancel out in a round trip.
 */
#include "core/PropertyList.h"

#include "platform/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempDir;
using testing::writeText;

TEST(PropertyList, ReadsEveryValueType)
{
    // The text starts right after the opening parenthesis because an XML declaration may stand
    // only at the very beginning.
    const auto value = PropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>a &amp; b</string>
	<key>ProgramArguments</key>
	<array><string>/bin/sh</string><string></string></array>
	<key>StartInterval</key>
	<integer>-60</integer>
	<key>Ratio</key>
	<real>0.5</real>
	<key>RunAtLoad</key>
	<true/>
	<key>KeepAlive</key>
	<false/>
	<key>When</key>
	<date>2025-03-01T21:04:05Z</date>
</dict>
</plist>
)");
    ASSERT_TRUE(value);
    // JSON has no date type, so the date arrives as its text. The empty string stays an element of
    // the array.
    EXPECT_EQ(*value, (Json{{"Label", "a & b"},
                            {"ProgramArguments", {"/bin/sh", ""}},
                            {"StartInterval", -60},
                            {"Ratio", 0.5},
                            {"RunAtLoad", true},
                            {"KeepAlive", false},
                            {"When", "2025-03-01T21:04:05Z"}}));
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList)
{
    // In turn: nothing, no XML, a key without a value, a string in a key's place, a fraction as an
    // integer, a foreign root element and two values at the top.
    for (const char* text : {"", "not xml", "<plist><dict><key>a</key></dict></plist>",
                             "<plist><dict><string>a</string><true/></dict></plist>",
                             "<plist><integer>1.5</integer></plist>", "<other><true/></other>",
                             "<plist><true/><false/></plist>"})
        EXPECT_FALSE(PropertyList::parse(text)) << text;
}

TEST(PropertyList, WritesWhatPythonsPlistlibReadsBack)
{
    // The angle brackets and the ampersand have to be escaped to survive the trip.
    const Json value = {{"Label", "com.example.<agent>&"},
                        {"ProgramArguments", {"/bin/sh", "/tmp/a b/watchdog.sh"}},
                        {"StartInterval", 60},
                        {"RunAtLoad", true},
                        {"Nested", {{"Ratio", 0.25}, {"Empty", Json::array()}}}};
    auto xml = PropertyList::xml(value);
    ASSERT_TRUE(xml);
    EXPECT_EQ(PropertyList::parse(*xml), value);

    TempDir dir;
    writeText(dir / "agent.plist", *xml);
    // The path travels as an argument and is not pasted into the Python code, so it needs no
    // quoting there.
    auto result = Shell::run("/usr/bin/python3",
                             {"-c", "import json, plistlib, sys; "
                                    "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb')), sort_keys=True))",
                              (dir / "agent.plist").string()});
    ASSERT_EQ(result.code, 0) << result.out;
    EXPECT_EQ(JsonText::parse(result.out), value);
}

TEST(PropertyList, CannotWriteANull)
{
    // Property lists have no null. The whole value is refused; the member is not silently left
    // out.
    EXPECT_FALSE(PropertyList::xml(Json{{"a", nullptr}}));
}

} // namespace
} // namespace quorvello
