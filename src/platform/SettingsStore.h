#pragma once

#include "core/ChangeNotice.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Loop.h"
#include "core/Observed.h"
#include "platform/Config.h"
#include "platform/ConfigWatcher.h"
#include "platform/Note.h"
#include "platform/Safety.h"
#include "platform/SettingsFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The one owner of the person's settings files: config.json, and safety.json, the record of the safety settings that
// a hand edit may make stricter, never looser. The settings in force are its owner's (the engine's): each operation
// is given them, looks at config.json once (SettingsFile), decides from what it found, and gives back an outcome,
// the settings to put in force and the notes to raise, for the owner to apply once.
//
// It knows config.json's last text that held a JSON object, as read or written, and its settings: the base. A text
// on disk other than the base is a hand edit. A key it lacks keeps its value in force; null or a value of the wrong
// type takes the default. What it changed from the base is laid over the settings in force, entry by entry
// (Config::withChanges), the rest staying as it is in force, saved or not; the result is held to the safety record
// before it is given back, so that no decision sees a loosened safety setting, and what was put back is written to
// config.json again and the person told. Whenever config.json, read alone as a restart reads it, would not give the
// settings in force (a hand edit lacked keys), it is written whole at the next tick. Until a text was read after the
// start (none could be then), the file's settings come in force as a start-up reads them, with the changes made since
// the start laid over them (its hold to the safety record is none), held to the record as an edit is.
//
// A text without a JSON object counts as being written (left to its writer) until this store has seen it stay so for
// `settling`, whatever its file's date; then it is broken. Every save reads config.json first, takes in an edit made
// since the base, and sees what its write replaced; a file that moved since that look (its stamp another) is not
// replaced, but left to its writer and saved at the next tick. Each pass of a save decides from three texts: the one
// it read, the one it wrote and the one its exchange of names displaced. The text read, or none, is done with.
// Another text that holds a JSON object is an edit that landed between the read and the write, the later change:
// taken in against the text read, and the settings written again over what this save wrote, which is config.json's
// text for the next pass. Another text without one is a writer's at work: put back in place, and the save made at the
// next tick. A broken text is kept aside once ("config.broken-<unix seconds>.json") before anything is written over
// it, and never written over when it cannot be kept. Nothing is ever written over a file that could not be read, nor
// over anything that is no regular file (SettingsFile tells which links are followed). A save that fails leaves the
// settings in force, warned of by `unsaved`, and each tick tries again.
//
// safety.json is written only with what the person chose: a safety setting changed in the app, or the settings of a
// whole text of config.json, as held: one read, or one that a start wrote in place of none. Where no whole text is
// there to read (being written, unreadable, no file), nothing writes it. Used on the loop's thread.
class SettingsStore {
public:
    // How long a text that holds no JSON object counts as being written from the moment this store first saw it,
    // whatever its file's date: longer than a writer that empties the file and then writes it takes, and than the
    // tick between a save that waits and its retry.
    static constexpr Duration settling = std::chrono::seconds(2);

    // What an operation brings the owner of the settings in force.
    struct Outcome {
        // The settings to put in force without storing them; nothing: those in force stay.
        std::optional<Config> settings;
        // Notes for the person, in this order.
        std::vector<Note> notes;
    };

    // How config.json is written: as StateFiles::writeDurably writes, asking `proceed` whether to put the text in place
    // and showing `keep` what the write replaced.
    using Writer = std::function<Files::WriteResult(
        std::string_view text, const std::filesystem::path& target, mode_t mode, const std::function<bool()>& proceed,
        const std::function<bool(const std::optional<std::string>& replaced)>& keep)>;

    // `edited` is called when config.json may have changed on disk; its owner then calls look(). `writer` writes
    // config.json (StateFiles::writeDurably when none is given).
    SettingsStore(Loop& loop, ChangeNotice& changes, std::function<void()> edited, Writer writer = {});
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // While the person's changes are not on disk (config.json, or safety.json's record of them), the warning that
    // says so: "Couldn't save the settings: <reason>. The change holds until Quorvello quits."
    Observed<std::optional<std::string>> unsaved;
    // Notices hand edits of config.json, from settle() on.
    std::unique_ptr<ConfigWatcher> watcher;

    // config.json's settings, read at start-up: the defaults when it is missing, cannot be read or holds no JSON
    // object; a key that is missing, null or mistyped at its default.
    Config load();
    // An active start-up's, before its first decision, with the settings load() gave: a missing config.json is
    // written with them; they are held to the safety record, which takes them only from a text read whole (what was
    // put back is saved and told); config.json is watched. A file that cannot be read is left as it is, the person
    // told why, and read again at every tick; a text without a JSON object is left to its writer, and kept aside and
    // replaced at a tick once it has stayed so (the person is told). Gives the settings to start with.
    Outcome settle(const Config& loaded);
    // The settings in force changed to `to` by a request, a view or the owner itself: a hand edit not taken in yet goes
    // first, and the change is laid over it, the later of the two. Gives the settings to put in force, then save().
    Outcome change(const Config& inForce, const Config& to);
    // Saves the settings in force: when `safetyChanged`, or an earlier record failed, the safety record first, so
    // that config.json never holds safety settings looser than the record; then config.json, as above.
    Outcome save(const Config& inForce, bool safetyChanged);
    // Saves again while a save is due: at every tick.
    Outcome retry(const Config& inForce);
    // Takes in config.json as it is now, after a change notice: an edit, or the settings held to the safety record
    // again.
    Outcome look(const Config& inForce);
    // Takes in an edit of config.json not taken in yet, before a request is judged.
    Outcome takeInEdit(const Config& inForce);
    // Catches the edits the watcher missed, by the settings file's stamp (SettingsFile::stamp: the linked file's, where
    // config.json is a link that is followed); the first check only records it.
    Outcome checkModified(const Config& inForce);

private:
    // A text of config.json that held a JSON object and its settings; no text before one was read or written.
    struct Base {
        std::optional<std::string> text;
        Config settings;
    };
    // A text without a JSON object, as this store first saw it.
    struct Sighting {
        explicit Sighting(std::string seen) : text(std::move(seen)) {}

        std::string text;
        // It has stayed so for `settling` since.
        bool stood = false;
        ScopedTask standing;
    };

    // One look at config.json. A text without a JSON object counts as being written until this store has seen it
    // stay so for `settling`.
    SettingsFile lookAtFile();
    Outcome lookAt(const Config& inForce, bool holdAgain);
    // The settings in force once `file` is taken in, where it is an edit of the base.
    Config takeInEdit(const SettingsFile& file, const Config& inForce, Outcome& outcome);
    // Lays `file`, read whole as an edit of `since`, over `inForce`, held to the safety record, which then holds them;
    // the base becomes the file.
    Config takeIn(const SettingsFile& file, const Base& since, const Config& inForce, Outcome& outcome);
    // Writes `settings` over config.json, found as `file`, pass by pass until what it wrote is done with. A text kept
    // aside before any whole text was known since the start is told of as a start-up tells of it: the defaults are in
    // use.
    void write(Config settings, SettingsFile file, Outcome& outcome);
    // Writes the safety record the person chose; false when it could not be (errno says why), which makes the
    // settings in force the record until a save has written it.
    bool keep(const Safety& record);
    // A save that cannot be made now: the warning when it fails, and another try at the next tick.
    void failed(const std::string& reason);
    // A save that is done: nothing is due.
    void saved();
    // The safety record an edit is held to: safety.json's, or the settings in force while it could not take them.
    std::optional<Safety> record(const Config& inForce) const;

    Loop& loop_;
    std::function<void()> edited_;
    Writer writer_;
    Base base_;
    // A text of config.json that held no JSON object and was kept aside, until config.json is written again.
    std::optional<std::string> brokenKept_;
    std::optional<Sighting> unsettled_;
    // config.json is to be written at the next tick.
    bool due_ = false;
    // safety.json could not take the settings in force: until it has, they are the record a hand edit is held to.
    bool safetyDue_ = false;
    // The settings file's stamp at the last check, once checked.
    bool checked_ = false;
    std::optional<SettingsFile::Stamp> stamped_;
};

} // namespace quorvello
