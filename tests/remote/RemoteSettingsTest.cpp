/*
 * Tests how RemoteSettings is loaded from one JSON file, migrated from an older one-key form,
 * saved back and turned into pairing links. Each test lives in a temporary home, writes the file's
 * text by hand, and compares the loaded value, the raw text, the mode or the directory listing.
 * The same fixed time goes into the loads and saves, which makes the time of a migrated phone and
 * the name of a kept broken copy predictable. Failed writes are forced by a directory that sits
 * where the save wants its temporary file.
 */
#include "remote/RemoteSettings.h"

#include "core/Base64.h"
#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <regex>

namespace quorvello {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RemoteSettings and outside the unnamed one. It prints a failed comparison as one line of JSON;
// settings that cannot be encoded, such as those with an infinite time, still print a placeholder.
inline void PrintTo(const RemoteSettings& settings, std::ostream* out)
{
    *out << JsonText::compact(settings.toJson().value_or(Json("(not encodable)")));
}

namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempHome;
using testing::writeText;

// The quarter second is exact in a double, so times taken from it can be compared with ==. It also
// shows where a fraction is kept (a phone's "added") and where it is dropped (the name of a broken
// copy).
const Time now = fromUnixSeconds(1'700'000'000.25);

// 32 bytes whose standard Base64 text has "+", "/" and "=" in it, as keys of the older form were written.
std::string olderKey()
{
    // Ten groups of 3 bytes and a last 2 make 32. Since 32 is not a multiple of 3, the encoded
    // text ends in padding.
    std::string bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "\xfb\xff\xbf";
    return Base64::encoded(bytes + "\xfb\xff");
}

// The size counts the raw bytes before encoding, not the characters of the text: 32 makes a whole
// key, while 31 and 33 are the nearest wrong sizes. Another fill gives a different key of the same
// size.
std::string keyOf(std::size_t bytes, char fill = 'k')
{
    return RemoteCrypto::b64encode(std::string(bytes, fill));
}

mode_t modeOf(const fs::path& file)
{
    // The mask drops the file type bits that stat puts in the same field. A file that cannot be
    // read gives 0, which fails a comparison with 0600 instead of passing unnoticed.
    struct stat info{};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<fs::path> filesIn(const fs::path& dir)
{
    // Directory iteration has no set order, hence the sort; bare names keep the comparisons free
    // of the temporary home's path.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path().filename());
    std::ranges::sort(files);
    return files;
}

class RemoteSettingsTest : public ::testing::Test {
protected:
    // Has to come before the path below: members are built in the order they are declared, and the
    // path is to be asked for once the temporary home is in place.
    TempHome home;
    fs::path file = RemoteSettings::file();
};

// One row of the load table. No text means that no file exists, and a function that does nothing
// means that load must return the defaults.
struct LoadCase {
    const char* what;
    std::optional<std::string> file;
    std::function<void(RemoteSettings&)> expect;   // applied to the defaults
};

TEST_F(RemoteSettingsTest, LoadsDecodesAndMigratesWithoutWriting)
{
    const std::string phone = R"({"id":"0a1b2c3d","name":"Zoë's phone","key":")" + keyOf(32) +
                              R"(","added":1690000000.5,"lastSeen":1699999999})";
    const PairedPhone decodedPhone{"0a1b2c3d", "Zoë's phone", keyOf(32), 1'690'000'000.5, 1'699'999'999};
    // What an older file turns into: one phone named "Phone" that holds the old key, added at the
    // load's time and not seen yet. Its id is made during the load, so "(fresh)" stands in until
    // the loop below puts the real one there.
    const auto migrated = [](bool enabled, std::string key) {
        return [=](RemoteSettings& s) {
            s.enabled = enabled;
            s.phones = {{"(fresh)", "Phone", key, unixSeconds(now), std::nullopt}};
        };
    };
    // A missing or null field takes its default, but one field of the wrong type discards the
    // whole record: the rows with a bad "enabled" or "phones" also carry a server, and that is
    // expected to be gone too. An older key of the wrong length is milder: it adds no phone, and
    // "enabled" survives.
    const LoadCase cases[] = {
        {"missing", std::nullopt, [](RemoteSettings&) {}},
        {"empty object", "{}", [](RemoteSettings&) {}},
        {"nulls take the defaults", R"({"enabled":null,"phones":null,"server":null,"panelUrl":null,"key":null})",
         [](RemoteSettings&) {}},
        {"whole record",
         R"({"enabled":true,"phones":[)" + phone +
             R"(],"server":"https://relay.example","panelUrl":"https://p.example/","key":"","unknown":[1]})",
         [&](RemoteSettings& s) {
             // The unknown field in this row is ignored and does not spoil the rest.
             s.enabled = true;
             s.phones = {decodedPhone};
             s.server = "https://relay.example";
             s.panelUrl = "https://p.example/";
         }},
        {"lastSeen null is absent",
         R"({"phones":[{"id":"a","name":"b","key":"c","added":1,"lastSeen":null}]})",
         [](RemoteSettings& s) { s.phones = {{"a", "b", "c", 1, std::nullopt}}; }},
        {"not JSON", "{\"enabled\":tru", [](RemoteSettings&) {}},
        {"an array", "[]", [](RemoteSettings&) {}},
        {"enabled as a text", R"({"enabled":"true","server":"https://x"})", [](RemoteSettings&) {}},
        {"phones not a list", R"({"phones":{},"server":"https://x"})", [](RemoteSettings&) {}},
        {"a phone without added", R"({"enabled":true,"phones":[{"id":"a","name":"b","key":"c"}]})",
         [](RemoteSettings&) {}},
        {"a phone with a text for added", R"({"phones":[{"id":"a","name":"b","key":"c","added":"1"}]})",
         [](RemoteSettings&) {}},
        {"older form, key kept as written", R"({"enabled":true,"key":")" + olderKey() + R"("})",
         migrated(true, olderKey())},
        {"older form with an empty list", R"({"phones":[],"key":")" + keyOf(32) + R"("})",
         migrated(false, keyOf(32))},
        {"older key of 31 bytes", R"({"enabled":true,"key":")" + keyOf(31) + R"("})",
         [](RemoteSettings& s) { s.enabled = true; }},
        {"older key of 33 bytes", R"({"key":")" + keyOf(33) + R"("})", [](RemoteSettings&) {}},
        {"phones win over an older key", R"({"phones":[)" + phone + R"(],"key":")" + keyOf(32, 'o') + R"("})",
         [&](RemoteSettings& s) { s.phones = {decodedPhone}; }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row wrote, so that a row without text meets no file at all.
        fs::remove(file);
        if (c.file)
            writeText(file, *c.file);
        RemoteSettings expected;
        c.expect(expected);

        RemoteSettings loaded = RemoteSettings::load(now);
        // The id is checked for its form, eight lowercase hex digits, and then copied so that all
        // other fields can be compared exactly. With any other number of phones this is skipped,
        // which avoids indexing an empty list and leaves the mismatch to the comparison below.
        if (expected.phones.size() == 1 && expected.phones[0].id == "(fresh)" && loaded.phones.size() == 1) {
            EXPECT_TRUE(std::regex_match(loaded.phones[0].id, std::regex("[0-9a-f]{8}"))) << loaded.phones[0].id;
            expected.phones[0].id = loaded.phones[0].id;
        }
        EXPECT_EQ(loaded, expected);
        EXPECT_EQ(fs::exists(file) ? std::optional(readText(file)) : std::nullopt, c.file) << "load never writes";
        // Counting the files also shows that loading a broken one puts no copy beside it; that is
        // left to the first save.
        EXPECT_EQ(filesIn(StateFiles::dir()).size(), c.file ? 1u : 0u);
    }
}

TEST_F(RemoteSettingsTest, SavesCompactOwnerOnlyOverAWiderFile)
{
    // Written readable by everyone, so the 0600 found below must come from the save and not from
    // the file it replaces.
    writeText(file, R"({"key":")" + olderKey() + R"("})", fs::perms(0644));
    RemoteSettings settings = RemoteSettings::load(now);
    // This phone has been seen and the migrated one has not, so the two cover both ways of writing
    // "lastSeen".
    settings.phones.push_back({"0a1b2c3d", "New phone", keyOf(32), 1'700'000'000.5, 1'700'000'100});
    settings.server = "https://relay.example";
    ASSERT_TRUE(settings.save(now));

    EXPECT_EQ(modeOf(file), 0600u);
    const std::string text = readText(file);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // The migrated phone has no "lastSeen" at all, not a null one. The old key has moved from the
    // top level into that phone and leaves an empty "key" behind.
    const Json expected = {
        {"enabled", false},
        {"phones",
         {{{"id", settings.phones[0].id}, {"name", "Phone"}, {"key", olderKey()}, {"added", unixSeconds(now)}},
          {{"id", "0a1b2c3d"}, {"name", "New phone"}, {"key", keyOf(32)}, {"added", 1'700'000'000.5},
           {"lastSeen", 1'700'000'100}}}},
        {"server", "https://relay.example"},
        {"panelUrl", ""},
        {"key", ""},
    };
    EXPECT_EQ(Json::parse(text), expected);
    EXPECT_EQ(RemoteSettings::load(now), settings);
}

TEST_F(RemoteSettingsTest, ASaveThatCannotWriteChangesNothing)
{
    const std::string old = R"({"enabled":true,"phones":[],"server":"https://ntfy.sh","panelUrl":"","key":""})";
    writeText(file, old, fs::perms(0600));
    // Must match the name that save gives its temporary file, process id included. A directory
    // there makes the write fail before the real file is touched.
    const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    fs::create_directory(temporary);

    RemoteSettings settings;
    settings.phones.push_back({"0a1b2c3d", "New phone", keyOf(32), 1, std::nullopt});
    EXPECT_FALSE(settings.save(now));
    EXPECT_EQ(readText(file), old);

    settings.phones[0].added = std::numeric_limits<double>::infinity();
    // With the obstacle gone, only the infinite number can make the second save fail.
    fs::remove(temporary);
    EXPECT_FALSE(settings.save(now)) << "a number JSON cannot hold";
    EXPECT_EQ(readText(file), old);
}

TEST_F(RemoteSettingsTest, ABrokenFileIsKeptOnceBeforeTheFirstSave)
{
    // One damaged phone entry makes the whole file unreadable, the good phone's key with it.
    const std::string broken = R"({"enabled":true,"phones":[{"id":"a","name":"b","key":")" + keyOf(32) +
                               R"(","added":1},{"id":"c"}]})";
    writeText(file, broken, fs::perms(0644));
    RemoteSettings settings = RemoteSettings::load(now);
    EXPECT_EQ(settings, RemoteSettings());

    // The first save cannot write: the copy is made, the broken file stays; the retry keeps the same copy.
    const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    fs::create_directory(temporary);
    EXPECT_FALSE(settings.save(now));
    EXPECT_EQ(readText(file), broken);
    fs::remove(temporary);
    // Changed between the two saves so that the file written now differs from plain defaults when
    // it is loaded again.
    settings.enabled = true;
    ASSERT_TRUE(settings.save(now));

    // The name holds the whole seconds of the save's time: 1700000000.25 becomes 1700000000.
    const fs::path copy = StateFiles::file("remote.broken-1700000000.json");
    EXPECT_EQ(readText(copy), broken);
    // The broken file was 0644, but its copy still holds a key and is kept for the owner only.
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(RemoteSettings::load(now), settings);

    // By now the file is readable, so a later save makes no second copy, which would show up here
    // under another time.
    ASSERT_TRUE(settings.save(now + std::chrono::seconds(5)));
    EXPECT_EQ(filesIn(StateFiles::dir()), (std::vector<fs::path>{"remote.broken-1700000000.json", "remote.json"}));
}

TEST_F(RemoteSettingsTest, UsableKeepsTheStoredOrderOfPhonesWithWholeKeys)
{
    RemoteSettings settings;
    const std::string key = keyOf(32);
    const auto named = [](const char* name, std::string key) { return PairedPhone{name, name, key, 1, std::nullopt}; };
    // Blanks around a key are accepted, a line break inside one is not, and 31 bytes are too few;
    // a key in the older Base64 form counts as whole. Of these five the first, third and fifth
    // remain.
    settings.phones = {named("a", key), named("short", keyOf(31)), named("b", " \t" + key + "\t "),
                       named("broken", key.substr(0, 10) + "\n" + key.substr(10)), named("c", olderKey())};
    std::vector<std::string> usable;
    for (const PairedPhone& phone : settings.usable())
        usable.push_back(phone.id);
    EXPECT_EQ(usable, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RemoteSettingsTest, PairingLinkCarriesTheKeyAndAnyOtherServer)
{
    const PairedPhone phone{"0a1b2c3d", "New phone", olderKey(), 1, std::nullopt};
    RemoteSettings settings;
    // With the default settings the link names no server; the "s" part appears only for another
    // one.
    EXPECT_EQ(settings.pairingLink(phone), "https://quorvello.zelmorand.com/remote/#k=" + olderKey());

    // In the server, ASCII punctuation is escaped, even "." as %2E and "-" as %2D, while the
    // letter é passes through unchanged. The key is put in as it is stored.
    settings.panelUrl = "https://pair.example/p/";
    settings.server = "https://relé.example:8443/x-y";
    EXPECT_EQ(settings.pairingLink(phone),
              "https://pair.example/p/#k=" + olderKey() + "&s=https%3A%2F%2Frelé%2Eexample%3A8443%2Fx%2Dy");

    // The server is compared as text, so a trailing slash is enough to make the default count as
    // another server.
    settings.server = RemoteSettings::defaultServer() + "/";
    EXPECT_TRUE(settings.pairingLink(phone)->ends_with("&s=https%3A%2F%2Fntfy%2Esh%2F"));

    // A key of the wrong length gives no link at all rather than one that could not work.
    EXPECT_EQ(settings.pairingLink({"0a1b2c3d", "New phone", keyOf(31), 1, std::nullopt}), std::nullopt);
}

} // namespace
} // namespace quorvello
