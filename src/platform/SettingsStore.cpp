#include "platform/SettingsStore.h"

#include "core/Files.h"
#include "core/Text.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

namespace quorvello {

namespace {

// Holds the safety settings of `settings` to `record` and gives a phrase for each value put back. What they hold then
// becomes the record when it differs (no record yet, a stricter value, a record without only-on-power), so that a
// stricter value may not be loosened from now on.
std::vector<std::string> holdToSafety(Config& settings, const std::optional<Safety>& record)
{
    auto phrases = record ? record->tighten(settings) : std::vector<std::string>{};
    if (const Safety held = Safety::of(settings); held != record)
        held.save();
    return phrases;
}

std::optional<std::string> warningOf(const std::optional<std::string>& problem)
{
    if (!problem)
        return std::nullopt;
    return "Couldn't save the settings: " + *problem + ". The change holds until Quorvello quits.";
}

} // namespace

SettingsStore::SettingsStore(Loop& loop, ChangeNotice& changes, Owner owner)
    : unsaved(changes), loop_(loop), owner_(std::move(owner))
{
}

Config SettingsStore::load()
{
    auto text = StateFiles::read(Config::file());
    auto settings = text ? Config::decode(*text) : std::nullopt;
    if (settings)
        base_ = std::move(text);
    return settings.value_or(Config());
}

Config SettingsStore::settle(Config settings)
{
    const auto text = StateFiles::read(Config::file());
    if (text ? !Config::decode(*text) : errno == ENOENT)
        write(settings, true);
    if (const auto phrases = holdToSafety(settings, Safety::load()); !phrases.empty()) {
        unsaved = warningOf(write(settings, false));
        refuseLoosening(phrases);
    }
    watcher = std::make_unique<ConfigWatcher>(loop_, [this] { look(); });
    watcher->start();
    return settings;
}

Config SettingsStore::change(const Config& from, const Config& to)
{
    // Copied first: taking in an edit changes the settings in force that `from` may be.
    const Config before = from;
    if (auto text = StateFiles::read(Config::file()); text != base_)
        takeInFile(std::move(text));
    return owner_.inForce().withChanges(before, to);
}

void SettingsStore::save(bool safetyChanged)
{
    unsaved = warningOf([&]() -> std::optional<std::string> {
        if ((safetyChanged || unsaved->has_value()) && !Safety::of(owner_.inForce()).save())
            return std::generic_category().message(errno);
        return write(owner_.inForce(), false);
    }());
}

void SettingsStore::retry()
{
    if (unsaved->has_value())
        save(false);
}

void SettingsStore::checkModified()
{
    const auto modified = Files::modified(Config::file());
    const bool edited = modified && modified_ && *modified > *modified_;
    modified_ = modified;
    if (edited)
        look();
}

void SettingsStore::look()
{
    takeInFile(StateFiles::read(Config::file()));
}

// A file that cannot be read, or holds no JSON object, changes nothing until it is fixed. One as last read or written
// changes nothing either, but the settings are held to the safety record again.
void SettingsStore::takeInFile(std::optional<std::string> text)
{
    const auto edited = text ? Config::decode(*text) : std::nullopt;
    if (!edited)
        return;
    const auto phrases = takeIn(*edited, base_);
    base_ = std::move(text);
    if (phrases.empty())
        return;
    save(false);
    refuseLoosening(phrases);
}

std::vector<std::string> SettingsStore::takeIn(const Config& edited, const std::optional<std::string>& since)
{
    const Config& inForce = owner_.inForce();
    const auto before = since ? Config::decode(*since) : std::nullopt;
    Config settings = inForce.withChanges(before.value_or(Config()), edited);
    auto phrases =
        holdToSafety(settings, unsaved->has_value() ? std::optional(Safety::of(inForce)) : Safety::load());
    owner_.takeIn(std::move(settings));
    return phrases;
}

// `edit` is the text to take in, an edit of `since`, and `there` what config.json holds as far as known: at first both
// are the file as read now. Once written, what the write replaced is compared with `there`: another text is an edit
// that came in between, taken in and written again.
std::optional<std::string> SettingsStore::write(Config settings, bool atStartUp)
{
    std::optional<std::string> since = base_;
    std::optional<std::string> edit = StateFiles::read(Config::file());
    std::optional<std::string> there = edit;
    for (;;) {
        std::optional<std::string> keptAs;
        std::vector<std::string> phrases;
        if (const auto edited = edit ? Config::decode(*edit) : std::nullopt) {
            if (edit != since) {
                phrases = takeIn(*edited, since);
                settings = owner_.inForce();
                base_ = there;
            }
        } else if (edit && edit != brokenKept_) {
            // Kept once, however often a save that fails tries again over it.
            keptAs = Config::setAside(*edit);
            if (!keptAs)
                return "your config.json isn't valid JSON and couldn't be kept aside";
            brokenKept_ = edit;
        }
        const auto text = settings.encoded();
        if (!text)
            return "a number in them is infinite or not a number";
        std::optional<std::string> replaced;
        const bool written = StateFiles::writeDurably(*text, Config::file(), replaced);
        const int error = errno;
        if (keptAs) {
            const std::string_view meanwhile = atStartUp ? "Quorvello is using its defaults."
                : written                                ? "Quorvello saved its own settings in its place."
                                                         : "Quorvello couldn't save its own settings in its place.";
            owner_.note("Settings file couldn't be read",
                        std::string(meanwhile) + " Your file was kept as " + *keptAs + ".");
        }
        if (!phrases.empty())
            refuseLoosening(phrases);
        if (!written)
            return std::generic_category().message(error);
        base_ = *text;
        brokenKept_.reset();
        if (!replaced || replaced == there)
            return std::nullopt;
        since = std::exchange(there, *text);
        edit = std::move(replaced);
    }
}

void SettingsStore::refuseLoosening(const std::vector<std::string>& phrases)
{
    owner_.note("Settings file change ignored",
                "Safety settings can only be loosened in Quorvello itself: " + Text::joined(phrases, " and ") + ".");
}

} // namespace quorvello
