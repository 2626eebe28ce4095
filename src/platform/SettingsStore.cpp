#include "platform/SettingsStore.h"

#include "core/Files.h"
#include "core/Text.h"
#include "host/Host.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

namespace quorvello {

namespace {

using State = SettingsFile::State;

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

Note refusal(const std::vector<std::string>& phrases)
{
    return {"Settings file change ignored",
            "Safety settings can only be loosened in Quorvello itself: " + Text::joined(phrases, " and ") + "."};
}

std::optional<std::string> warningOf(const std::string& problem)
{
    return "Couldn't save the settings: " + problem + ". The change holds until Quorvello quits.";
}

bool holdsObject(std::string_view text)
{
    const auto value = JsonText::parse(text);
    return value && value->is_object();
}

} // namespace

SettingsStore::SettingsStore(Loop& loop, ChangeNotice& changes, std::function<void()> edited)
    : unsaved(changes), loop_(loop), edited_(std::move(edited))
{
}

Time SettingsStore::now() const
{
    return Host::current().clock->now();
}

Config SettingsStore::load()
{
    const auto file = SettingsFile::look(now());
    if (file.state == State::read)
        base_ = {file.text, *Config::fromJson(file.object)};
    return base_.settings;
}

SettingsStore::Outcome SettingsStore::settle(const Config& loaded)
{
    Outcome outcome;
    Config settings = loaded;
    const auto file = SettingsFile::look(now());
    if (file.state == State::unreadable) {
        // What the file holds is unknown: nothing is written over it, nor is the safety record, which its settings
        // may have made stricter; they are held to the record in memory only, and the file read again at each tick.
        if (const auto record = Safety::load())
            record->tighten(settings);
        base_ = {std::nullopt, settings};
        due_ = true;
        outcome.notes.push_back({"Settings file couldn't be read", "Quorvello is using its defaults until your file "
                                                                   "can be read (" + file.error + ")."});
    } else {
        const auto phrases = holdToSafety(settings, Safety::load());
        write(settings, file, outcome, true);
        if (!phrases.empty())
            outcome.notes.push_back(refusal(phrases));
    }
    if (!outcome.settings)
        outcome.settings = settings;
    watcher = std::make_unique<ConfigWatcher>(loop_, edited_);
    watcher->start();
    return outcome;
}

SettingsStore::Outcome SettingsStore::change(const Config& inForce, const Config& to)
{
    Outcome outcome;
    outcome.settings = takeInEdit(SettingsFile::look(now()), inForce, outcome).withChanges(inForce, to);
    return outcome;
}

SettingsStore::Outcome SettingsStore::save(const Config& inForce, bool safetyChanged)
{
    Outcome outcome;
    if (safetyChanged || safetyDue_) {
        safetyDue_ = !Safety::of(inForce).save();
        if (safetyDue_) {
            failed(std::generic_category().message(errno));
            return outcome;
        }
    }
    write(inForce, SettingsFile::look(now()), outcome, false);
    return outcome;
}

SettingsStore::Outcome SettingsStore::retry(const Config& inForce)
{
    if (!due_ && !safetyDue_)
        return {};
    return save(inForce, false);
}

SettingsStore::Outcome SettingsStore::look(const Config& inForce)
{
    return lookAt(inForce, true);
}

SettingsStore::Outcome SettingsStore::takeInEdit(const Config& inForce)
{
    return lookAt(inForce, false);
}

SettingsStore::Outcome SettingsStore::lookAt(const Config& inForce, bool holdAgain)
{
    Outcome outcome;
    const auto file = SettingsFile::look(now());
    if (file.state != State::read)
        return outcome;
    // A text as last read or written changes nothing, but the settings may be held to the safety record again.
    Config settings = inForce;
    if (file.text != base_.text) {
        settings = takeIn(file, base_, inForce, outcome);
    } else if (const auto phrases = holdAgain ? holdToSafety(settings, record(inForce)) : std::vector<std::string>{};
               !phrases.empty()) {
        outcome.settings = settings;
        outcome.notes.push_back(refusal(phrases));
    }
    // What was put back is written at once.
    if (!outcome.notes.empty())
        write(settings, file, outcome, false);
    return outcome;
}

Config SettingsStore::takeInEdit(const SettingsFile& file, const Config& inForce, Outcome& outcome)
{
    return file.state == State::read && file.text != base_.text ? takeIn(file, base_, inForce, outcome) : inForce;
}

SettingsStore::Outcome SettingsStore::checkModified(const Config& inForce)
{
    const auto modified = Files::modified(Config::file());
    const bool edited = modified && modified_ && *modified > *modified_;
    modified_ = modified;
    return edited ? look(inForce) : Outcome{};
}

Config SettingsStore::takeIn(const SettingsFile& file, const Base& since, const Config& inForce, Outcome& outcome)
{
    Config edited;
    Config merged;
    if (since.text) {
        edited = *Config::fromJson(file.object, since.settings);
        merged = inForce.withChanges(since.settings, edited);
    } else {
        // None read since the start: the file's settings as a start-up reads them, the changes made since laid over.
        edited = *Config::fromJson(file.object);
        merged = edited.withChanges(since.settings, inForce);
    }
    base_ = {file.text, edited};
    const auto phrases = holdToSafety(merged, record(inForce));
    if (!phrases.empty())
        outcome.notes.push_back(refusal(phrases));
    // A restart reads the file alone: where that would not give the settings in force, the file is written whole.
    if (!phrases.empty() || Config::fromJson(file.object) != merged)
        due_ = true;
    outcome.settings = merged;
    return merged;
}

void SettingsStore::write(Config settings, SettingsFile file, Outcome& outcome, bool atStartUp)
{
    for (;;) {
        std::optional<std::string> keptAs;
        switch (file.state) {
        case State::missing:
            break;
        case State::unreadable:
            // Never written over. Only a change made since the file was last known waits to be saved.
            due_ = true;
            if (settings != base_.settings)
                unsaved = warningOf(file.reason);
            return;
        case State::notAFile:
            failed(file.reason);
            return;
        case State::beingWritten:
            // Its writer finishes first.
            due_ = true;
            return;
        case State::broken:
            // Kept once, however often a save that fails tries again over it.
            if (file.text != brokenKept_) {
                keptAs = Config::setAside(file.text);
                if (!keptAs) {
                    failed("your config.json isn't valid JSON and couldn't be kept aside");
                    return;
                }
                brokenKept_ = file.text;
            }
            break;
        case State::read:
            if (file.text != base_.text)
                settings = takeIn(file, base_, settings, outcome);
            if (*Config::fromJson(file.object) == settings) {
                due_ = false;
                unsaved = std::nullopt;
                return;
            }
            break;
        }
        const auto text = settings.encoded();
        if (!text) {
            failed("a number in them is infinite or not a number");
            return;
        }
        // An edit that lands during the write is judged against the last text that held JSON before it.
        const Base before = base_;
        const auto there = file.state == State::missing ? std::nullopt : std::optional(file.text);
        std::optional<std::string> replaced;
        const bool written = StateFiles::writeDurably(*text, file.target, [&](const std::optional<std::string>& was) {
            replaced = was;
            // Another text without a JSON object is one that a writer is at work on: it stays for the writer.
            return !was || was == there || holdsObject(*was);
        });
        const int error = errno;
        if (keptAs) {
            const std::string_view meanwhile = atStartUp ? "Quorvello is using its defaults."
                : written                                ? "Quorvello saved its own settings in its place."
                                                         : "Quorvello couldn't save its own settings in its place.";
            outcome.notes.push_back(
                {"Settings file couldn't be read", std::string(meanwhile) + " Your file was kept as " + *keptAs + "."});
        }
        if (!written) {
            if (error == EAGAIN)
                due_ = true;
            else
                failed(std::generic_category().message(error));
            return;
        }
        base_ = {*text, settings};
        brokenKept_.reset();
        if (!replaced || replaced == there) {
            due_ = false;
            unsaved = std::nullopt;
            return;
        }
        // An edit landed between the read and the write: taken in, and the settings written again.
        file.state = State::read;
        file.object = *JsonText::parse(*replaced);
        file.text = std::move(*replaced);
        settings = takeIn(file, before, settings, outcome);
    }
}

std::optional<Safety> SettingsStore::record(const Config& inForce) const
{
    return safetyDue_ ? Safety::of(inForce) : Safety::load();
}

void SettingsStore::failed(const std::string& reason)
{
    due_ = true;
    unsaved = warningOf(reason);
}

} // namespace quorvello
