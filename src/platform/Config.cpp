/*
 * Converts the settings record to JSON and back, and merges separate edits of it. forEachField
 * pairs each listed member with its key and a form, a small type whose read and write convert the
 * value; fromJson, toJson and withChanges all walk that one table. Reading is forgiving field by
 * field: a value its form refuses becomes the default and leaves the rest alone. Writing is not:
 * one non-finite number and no record is produced. Merging compares three records through the
 * layOver overloads, which treat lists and maps entry by entry.
 */
#include "platform/Config.h"

#include "core/JsonRead.h"
#include "core/Utf8.h"
#include "platform/WakePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvello {

namespace {

// How one field is read from and written to JSON. `read` gives nothing for a value that does not fit, and the
// field then keeps its default.

struct Boolean {
    std::optional<bool> read(const Json& value) const { return JsonRead::boolean(value); }
    Json write(bool value) const { return value; }
};

struct Text {
    std::optional<std::string> read(const Json& value) const { return JsonRead::text(value); }
    Json write(const std::string& value) const { return value; }
};

// Only the first 64 characters of the topic are kept.
struct Topic : Text {
    // Hides Text::read while write is inherited. No virtual call is needed, since the visitors
    // receive each form by its exact type.
    std::optional<std::string> read(const Json& value) const
    {
        auto text = JsonRead::text(value);
        if (text)
            *text = Utf8::firstCharacters(*text, 64);
        return text;
    }
};

// An enumeration stored as a word. A word that fromStoredWord does not know gives nothing, so the
// field falls back to its default.
template <typename E>
struct Word {
    std::optional<E> read(const Json& value) const
    {
        auto text = JsonRead::text(value);
        return text ? fromStoredWord<E>(*text) : std::nullopt;
    }
    Json write(E value) const { return storedWord(value); }
};

// A mode to come back to is never on itself.
struct ModeBeforeAlways : Word<Mode> {
    std::optional<Mode> read(const Json& value) const
    {
        // The lookup itself stays in the base form; only Mode::on is turned into nothing, the same
        // result as an unknown word.
        auto mode = Word<Mode>::read(value);
        return mode == Mode::on ? std::nullopt : mode;
    }
};

// A whole number pulled into the range.
struct Clamped {
    // Both ends are included. With {1, 240}, a stored 0 becomes 1 and 500 becomes 240.
    int low;
    int high;
    std::optional<int> read(const Json& value) const
    {
        auto n = JsonRead::whole<std::int64_t>(value);
        if (!n)
            return std::nullopt;
        // Clamped as a 64-bit number before narrowing, so a stored 10,000,000,000 ends at `high`
        // and does not overflow an int.
        return static_cast<int>(std::clamp<std::int64_t>(*n, low, high));
    }
    Json write(int value) const { return value; }
};

// Any other whole number turns the check-in off.
struct CheckIn {
    std::optional<int> read(const Json& value) const
    {
        // Two failures are kept apart: a value that is no whole number gives nothing, and so the
        // default, while a whole number that is not offered gives 0.
        auto n = JsonRead::whole<std::int64_t>(value);
        if (!n)
            return std::nullopt;
        const bool offered = std::find(WakePlan::checkInChoices.begin(), WakePlan::checkInChoices.end(), *n) !=
                             WakePlan::checkInChoices.end();
        return offered ? static_cast<int>(*n) : 0;
    }
    Json write(int value) const { return value; }
};

// A moment in seconds since 1970, kept only when it is a real one.
struct Moment {
    std::optional<double> read(const Json& value) const
    {
        auto n = JsonRead::number(value);
        // Zero, negative and infinite values are refused, and a NaN fails isfinite.
        return n && std::isfinite(*n) && *n > 0 ? n : std::nullopt;
    }
    Json write(double value) const { return value; }
};

struct Texts {
    std::optional<std::vector<std::string>> read(const Json& value) const
    {
        return JsonRead::texts(value);
    }
    Json write(const std::vector<std::string>& value) const { return value; }
};

// A list of records that convert themselves: Entry has to supply a static fromJson and a toJson.
template <typename Entry>
struct Entries {
    std::optional<std::vector<Entry>> read(const Json& value) const { return JsonRead::list(value, Entry::fromJson); }
    Json write(const std::vector<Entry>& value) const
    {
        Json array = Json::array();
        for (const Entry& entry : value)
            array.push_back(entry.toJson());
        return array;
    }
};

struct Rules {
    std::optional<std::map<std::string, AppRule>> read(const Json& value) const
    {
        if (!value.is_object())
            return std::nullopt;
        std::map<std::string, AppRule> rules;
        for (const auto& [app, word] : value.items()) {
            // One rule that cannot be read rejects the whole map, so the field takes its default
            // instead of keeping only some of the rules.
            auto rule = Word<AppRule>().read(word);
            if (!rule)
                return std::nullopt;
            rules.emplace(app, *rule);
        }
        return rules;
    }
    Json write(const std::map<std::string, AppRule>& value) const
    {
        Json object = Json::object();
        for (const auto& [app, rule] : value)
            object[app] = storedWord(rule);
        return object;
    }
};

// Every field of the record with its key and its form, in the record's order.
template <typename Visit>
void forEachField(Visit&& visit)
{
    // A field listed here is read, written and merged; one left out is skipped by all three. The
    // key is the stored name, so changing it makes values saved under the old key go unread.
    visit("mode", &Config::mode, Word<Mode>());
    visit("preset", &Config::preset, Word<Preset>());
    visit("lowPowerWhileClosed", &Config::lowPowerWhileClosed, Boolean());
    visit("sleepWhenDone", &Config::sleepWhenDone, Boolean());
    visit("quietMinutes", &Config::quietMinutes, Clamped{1, 240});
    visit("batteryFloor", &Config::batteryFloor, Clamped{0, 80});
    visit("heatGuard", &Config::heatGuard, Boolean());
    visit("onlyOnPower", &Config::onlyOnPower, Boolean());
    visit("countClaudeApp", &Config::countClaudeApp, Boolean());
    visit("countRequests", &Config::countRequests, Boolean());
    visit("watchedApps", &Config::watchedApps, Entries<WatchedApp>());
    visit("appRules", &Config::appRules, Rules());
    visit("customAgents", &Config::customAgents, Entries<CustomAgent>());
    visit("menuBarText", &Config::menuBarText, Word<MenuBarText>());
    visit("notchIsland", &Config::notchIsland, Boolean());
    visit("showInDock", &Config::showInDock, Boolean());
    visit("hotkey", &Config::hotkey, Boolean());
    visit("appearance", &Config::appearance, Word<AppearanceChoice>());
    visit("notifyDone", &Config::notifyDone, Boolean());
    visit("doneChime", &Config::doneChime, Boolean());
    visit("chimeSound", &Config::chimeSound, Text());
    visit("ntfyTopic", &Config::ntfyTopic, Topic());
    visit("lockOnClose", &Config::lockOnClose, Boolean());
    visit("pauseSimulators", &Config::pauseSimulators, Boolean());
    visit("pauseBackgroundAudio", &Config::pauseBackgroundAudio, Boolean());
    visit("screenOffNoLock", &Config::screenOffNoLock, Boolean());
    visit("shutDownSimulators", &Config::shutDownSimulators, Boolean());
    visit("trackOnly", &Config::trackOnly, Texts());
    visit("liveLidIcon", &Config::liveLidIcon, Boolean());
    visit("alwaysUntil", &Config::alwaysUntil, Moment());
    visit("modeBeforeAlways", &Config::modeBeforeAlways, ModeBeforeAlways());
    visit("checkInMinutes", &Config::checkInMinutes, CheckIn());
    visit("wakeAt", &Config::wakeAt, Moment());
    visit("wakeForMinutes", &Config::wakeForMinutes, Clamped{5, 1440});
    visit("slowBuildsWhileClosed", &Config::slowBuildsWhileClosed, Boolean());
    visit("pauseTimeMachine", &Config::pauseTimeMachine, Boolean());
    visit("hotspotAutomatic", &Config::hotspotAutomatic, Boolean());
}

// What changed from `base` to `changed` laid over `into`; a field `into` holds as `base` does takes `changed` whole.
template <typename T>
void layOver(T& into, const T& base, const T& changed)
{
    // The plain case, for values without entries; lists and maps pick the more specialised
    // overloads below.
    if (!(changed == base))
        into = changed;
}

// What names an entry of a list: a watched app its id, an agent of one's own its name, a word itself.
const std::string& identity(const WatchedApp& app)
{
    return app.id;
}

const std::string& identity(const CustomAgent& agent)
{
    return agent.name;
}

const std::string& identity(const std::string& word)
{
    return word;
}

// The entry of that name in the list, or its end.
template <typename List>
auto named(List& list, const std::string& name)
{
    return std::ranges::find_if(list, [&](const auto& entry) { return identity(entry) == name; });
}

// Merges by identity, not by position. With base [A, B], changed [A, C] and into [A, B, D], B is
// removed and C appended, which gives [A, D, C].
template <typename Entry>
void layOver(std::vector<Entry>& into, const std::vector<Entry>& base, const std::vector<Entry>& changed)
{
    if (changed == base)
        return;
    // With nothing changed on the other side the list is taken whole, which also keeps the order
    // of `changed`; the merge below leaves `into` in its own order.
    if (into == base) {
        into = changed;
        return;
    }
    // Only entries that `base` had can be removed, so one that was added to `into` alone survives.
    for (const Entry& was : base)
        if (named(changed, identity(was)) == changed.end())
            std::erase_if(into, [&](const Entry& entry) { return identity(entry) == identity(was); });
    for (const Entry& entry : changed) {
        // An entry that `changed` left as it was is skipped, so that an edit or a removal made in
        // `into` stands.
        if (const auto was = named(base, identity(entry)); was != base.end() && *was == entry)
            continue;
        // An altered entry replaces its namesake in place. When `into` has dropped it meanwhile,
        // it is appended again: the alteration wins over the removal.
        if (const auto there = named(into, identity(entry)); there != into.end())
            *there = entry;
        else
            into.push_back(entry);
    }
}

// The same merge by key: removals first, then new or altered values. If both sides altered one
// key, the value from `changed` wins.
template <typename Value>
void layOver(std::map<std::string, Value>& into, const std::map<std::string, Value>& base,
             const std::map<std::string, Value>& changed)
{
    for (const auto& [key, value] : base)
        if (!changed.contains(key))
            into.erase(key);
    for (const auto& [key, value] : changed)
        if (const auto was = base.find(key); was == base.end() || was->second != value)
            into.insert_or_assign(key, value);
}

template <typename T, typename Form>
void put(Json& object, const char* key, const T& value, const Form& form)
{
    object[key] = form.write(value);
}

// Chosen over the general overload for optional fields: an empty one leaves its key out of the
// object instead of writing null.
template <typename T, typename Form>
void put(Json& object, const char* key, const std::optional<T>& value, const Form& form)
{
    if (value)
        object[key] = form.write(*value);
}

} // namespace

// A key that is absent takes its value from `lacking`, while a key that is present with an
// unusable value takes the built-in default. Keys outside the table are ignored, and only a value
// that is no object fails the whole read.
std::optional<Config> Config::fromJson(const Json& value, const Config& lacking)
{
    if (!value.is_object())
        return std::nullopt;
    const Config defaults;
    Config config = lacking;
    forEachField([&](const char* key, auto field, const auto& form) {
        const Json* member = JsonRead::anyMember(value, key);
        if (!member)
            return;
        auto read = form.read(*member);
        config.*field = read ? std::move(*read) : defaults.*field;
    });
    return config;
}

// A three-way merge: `base` is the common starting point, `changed` one set of edits and this
// record the other. With a `base` of 30 minutes, 45 here and 60 in `changed`, the result is 60;
// with 30 still in `changed`, it stays 45.
Config Config::withChanges(const Config& base, const Config& changed) const
{
    Config merged = *this;
    forEachField([&](const char*, auto field, const auto&) { layOver(merged.*field, base.*field, changed.*field); });
    return merged;
}

// Nothing when the text does not parse or holds something other than an object.
std::optional<Config> Config::decode(std::string_view text)
{
    auto value = JsonText::parse(text);
    return value ? fromJson(*value) : std::nullopt;
}

std::optional<Json> Config::toJson() const
{
    Json object = Json::object();
    forEachField([&](const char* key, auto field, const auto& form) { put(object, key, this->*field, form); });
    // Checked on the finished object, because the forms write a double as it is, and JSON has no
    // way to write infinity or NaN.
    if (JsonText::hasNonFinite(object))
        return std::nullopt;
    return object;
}

// Passes on toJson's refusal, so a caller gets either the complete text or nothing.
std::optional<std::string> Config::encoded() const
{
    auto object = toJson();
    return object ? std::optional<std::string>(JsonText::pretty(*object)) : std::nullopt;
}

} // namespace quorvello
