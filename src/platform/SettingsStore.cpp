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

using State = SettingsFile::State;

// The safety step: `settings` held to `record`, with a phrase for each value put back, and the record to write: the
// settings as held, where the person chose them and they differ from it (a stricter value, no record yet, a record
// without only-on-power), so that they may not be loosened from now on.
struct Held {
    std::vector<std::string> phrases;
    std::optional<Safety> record;
};

Held held(Config& settings, const std::optional<Safety>& record, bool chosen)
{
    Held result;
    if (record)
        result.phrases = record->tighten(settings);
    if (const Safety now = Safety::of(settings); chosen && now != record)
        result.record = now;
    return result;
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

// What one write of a save came to, from the text the save read (nothing: no file) and the one its exchange of names
// displaced (nothing: no file): done with; an edit that landed in between; or a writer's text, to be put back.
enum class Landing { done, edit, writer };

Landing landing(const std::optional<std::string>& read, const std::optional<std::string>& displaced)
{
    if (!displaced || displaced == read)
        return Landing::done;
    return holdsObject(*displaced) ? Landing::edit : Landing::writer;
}

std::string problemAt(const std::filesystem::path& file, int error)
{
    return file.string() + ": " + std::generic_category().message(error);
}

} // namespace

SettingsStore::SettingsStore(Loop& loop, ChangeNotice& changes, std::function<void()> edited, Writer writer)
    : unsaved(changes), loop_(loop), edited_(std::move(edited)), writer_(std::move(writer))
{
    if (!writer_)
        writer_ = [](std::string_view text, const std::filesystem::path& target, mode_t mode, const auto& proceed,
                     const auto& keep) { return StateFiles::writeDurably(text, target, mode, proceed, keep); };
}

SettingsFile SettingsStore::lookAtFile()
{
    auto file = SettingsFile::look();
    if (file.state != State::beingWritten) {
        unsettled_.reset();
        return file;
    }
    if (!unsettled_ || unsettled_->text != file.text) {
        // Counted by the loop, on a clock that only goes forward, whatever the file's date or the wall clock says.
        unsettled_.emplace(file.text);
        unsettled_->standing = ScopedTask(loop_.after(settling, [this] { unsettled_->stood = true; }));
    } else if (unsettled_->stood) {
        file.state = State::broken;
    }
    return file;
}

Config SettingsStore::load()
{
    const auto file = lookAtFile();
    if (file.state == State::read)
        base_ = {file.text, *Config::fromJson(file.object)};
    return base_.settings;
}

SettingsStore::Outcome SettingsStore::settle(const Config& loaded)
{
    Outcome outcome;
    Config settings = loaded;
    const auto file = lookAtFile();
    // The record takes the settings of the text load() read, found whole again, or of the one written in place of
    // none. Whatever else the file is, its settings are unknown: the settings are held to the record in memory only.
    const bool whole = file.state == State::read && file.text == base_.text;
    const auto safety = held(settings, Safety::load(), whole || file.state == State::missing);
    if (safety.record)
        keep(*safety.record);
    // Until a whole text is read, what the start put in force is what the changes made since are told from: its hold
    // to the record is no change of the person's, and the first whole text is held to the record as an edit is.
    if (!whole)
        base_ = {std::nullopt, settings};
    if (file.state == State::unreadable) {
        // What the file holds is unknown: nothing is written over it, and it is read again at each tick.
        due_ = true;
        outcome.notes.push_back({"Settings file couldn't be read", "Quorvello is using its defaults until your file "
                                                                   "can be read (" + file.error + ")."});
    } else {
        write(settings, file, outcome);
        if (whole && !safety.phrases.empty())
            outcome.notes.push_back(refusal(safety.phrases));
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
    outcome.settings = takeInEdit(lookAtFile(), inForce, outcome).withChanges(inForce, to);
    return outcome;
}

SettingsStore::Outcome SettingsStore::save(const Config& inForce, bool safetyChanged)
{
    Outcome outcome;
    if ((safetyChanged || safetyDue_) && !keep(Safety::of(inForce))) {
        failed(problemAt(Safety::file(), errno));
        return outcome;
    }
    write(inForce, lookAtFile(), outcome);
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
    const auto file = lookAtFile();
    if (file.state != State::read)
        return outcome;
    // A text as last read or written changes nothing, but the settings may be held to the safety record again, which
    // takes them, as those of a text read whole.
    Config settings = inForce;
    if (file.text != base_.text) {
        settings = takeIn(file, base_, inForce, outcome);
    } else if (holdAgain) {
        const auto safety = held(settings, record(inForce), true);
        if (safety.record)
            keep(*safety.record);
        if (!safety.phrases.empty()) {
            outcome.settings = settings;
            outcome.notes.push_back(refusal(safety.phrases));
        }
    }
    // What was put back is written at once.
    if (!outcome.notes.empty())
        write(settings, file, outcome);
    return outcome;
}

Config SettingsStore::takeInEdit(const SettingsFile& file, const Config& inForce, Outcome& outcome)
{
    return file.state == State::read && file.text != base_.text ? takeIn(file, base_, inForce, outcome) : inForce;
}

SettingsStore::Outcome SettingsStore::checkModified(const Config& inForce)
{
    const auto stamp = SettingsFile::stamp(SettingsFile::location());
    const bool edited = checked_ && stamp != stamped_;
    checked_ = true;
    stamped_ = stamp;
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
    const auto safety = held(merged, record(inForce), true);
    if (safety.record)
        keep(*safety.record);
    if (!safety.phrases.empty())
        outcome.notes.push_back(refusal(safety.phrases));
    // A restart reads the file alone: where that would not give the settings in force, the file is written whole.
    if (!safety.phrases.empty() || Config::fromJson(file.object) != merged)
        due_ = true;
    outcome.settings = merged;
    return merged;
}

void SettingsStore::write(Config settings, SettingsFile file, Outcome& outcome)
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
                saved();
                return;
            }
            break;
        }
        const auto text = settings.encoded();
        if (!text) {
            failed("a number in them is infinite or not a number");
            return;
        }
        // An edit that lands during the write is judged against the text the save read, or the last one that held
        // JSON before it.
        const Base before = base_;
        const auto found = file.state == State::missing ? std::nullopt : std::optional(file.text);
        std::optional<std::string> displaced;
        // A file that moved since the look is left to its writer: a writer that opens it by name for each piece would
        // append the pieces that come between the exchange of names and the exchange back to what this save wrote.
        const auto written = writer_(
            *text, file.target, file.mode, [&] { return SettingsFile::stamp(file.target) == file.seen; },
            [&](const std::optional<std::string>& was) {
                displaced = was;
                return landing(found, was) != Landing::writer;
            });
        if (keptAs) {
            // Before any whole text was known since the start, the settings written are the start's.
            const std::string_view meanwhile = !base_.text    ? "Quorvello is using its defaults."
                : written.done() ? "Quorvello saved its own settings in its place."
                                 : "Quorvello couldn't save its own settings in its place.";
            outcome.notes.push_back(
                {"Settings file couldn't be read", std::string(meanwhile) + " Your file was kept as " + *keptAs + "."});
        }
        if (written.error == EAGAIN) {
            due_ = true;
            return;
        }
        if (!written.done()) {
            failed(problemAt(written.file, written.error));
            return;
        }
        brokenKept_.reset();
        const Config wrote = settings;
        if (landing(found, displaced) == Landing::done) {
            base_ = {*text, wrote};
            saved();
            return;
        }
        // An edit landed between the read and the write: the later change, taken in. config.json holds what this
        // pass wrote, which the next pass writes over.
        settings = takeIn(SettingsFile::holding(std::move(*displaced), file.target, file.mode), before, settings,
                          outcome);
        base_ = {*text, wrote};
        file = SettingsFile::holding(*text, file.target, file.mode);
        file.seen = SettingsFile::stamp(file.target);
    }
}

bool SettingsStore::keep(const Safety& record)
{
    safetyDue_ = !record.save();
    return !safetyDue_;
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

void SettingsStore::saved()
{
    due_ = false;
    unsaved = std::nullopt;
}

} // namespace quorvello
