#pragma once

#include "core/ChangeNotice.h"
#include "core/Clock.h"
#include "core/Loop.h"
#include "core/Observed.h"
#include "platform/Config.h"
#include "platform/ConfigWatcher.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The one owner of the person's settings files: config.json, and safety.json, the record of the safety settings that
// a hand edit may make stricter, never looser. The settings in force are its owner's (the engine's); the store reads
// them, and hands it the settings a hand edit brings, through the owner's hooks.
//
// It knows config.json's text as it last read or wrote it, the base. A text on disk other than the base is a hand
// edit, and is taken in by one merge of the base, the file and the settings in force (Config::withChanges): what
// the edit changed from the base is laid over the settings in force, entry by entry, and the rest stays as it is in
// force, saved or not. A key deleted by hand takes its default, as null or a value of the wrong type does. The result
// is held to the safety record before the owner takes it in, so that no decision sees a loosened safety setting;
// what is put back is written to config.json again and the person told. While a save is due, the settings in force
// are the record (safety.json may not have taken a loosening made in the app yet).
//
// Every save reads config.json first and takes in an edit made since the base, and sees what its write replaced: an
// edit that landed between the read and the write is taken in and the settings written again, so none is written
// over unread. A text that holds no JSON object is kept aside once ("config.broken-<unix seconds>.json") before
// anything is written over it, and never written over when it cannot be kept; until a save comes, it changes
// nothing. A save that fails leaves the settings in force, warned of by `unsaved`, and each retry saves them again.
// Used on the loop's thread.
class SettingsStore {
public:
    // What the store needs of the owner of the settings in force.
    struct Owner {
        // The settings in force.
        std::function<const Config&()> inForce;
        // Puts the settings that a hand edit brings in force, without storing them.
        std::function<void(Config)> takeIn;
        // Tells the person: a note's title and body.
        std::function<void(const std::string& title, const std::string& body)> note;
    };

    SettingsStore(Loop& loop, ChangeNotice& changes, Owner owner);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // While the settings in force are not on disk (config.json, or safety.json's record of them), the warning that
    // says so: "Couldn't save the settings: <reason>. The change holds until Quorvello quits."
    Observed<std::optional<std::string>> unsaved;
    // Notices hand edits of config.json and has them taken in, from settle() on.
    std::unique_ptr<ConfigWatcher> watcher;

    // config.json's settings, read at start-up: the defaults when it is missing or holds no JSON object, a key that is
    // missing, null or mistyped at its default.
    Config load();
    // An active start-up's, before its first decision: a config.json that holds no JSON object is kept aside and,
    // like a missing one, replaced with `settings` (the person is told); then `settings` are held to the safety record
    // (what was put back is saved and told), and config.json is watched. Gives the settings to start with.
    Config settle(Config settings);
    // A change of the settings in force from `from` to `to`, from a request, a view or the owner itself: a hand edit
    // not taken in yet goes first, and the change is laid over it, the later of the two. Gives the settings to put
    // in force and then save().
    Config change(const Config& from, const Config& to);
    // Saves the settings in force: when `safetyChanged`, or an earlier save failed, the safety record first, so that
    // config.json never holds safety settings looser than the record; then config.json, as above. Keeps `unsaved`
    // true to the outcome.
    void save(bool safetyChanged);
    // Saves again while a save is due: at every tick.
    void retry();
    // Catches the edits the watcher missed, by config.json's modification time; the first check only records it.
    void checkModified();

private:
    // Takes in config.json as it is now.
    void look();
    // Takes in `text`, config.json's, as an edit of the base.
    void takeInFile(std::optional<std::string> text);
    // Lays `edited`, config.json's settings as edited from the text `since`, over the settings in force, holds them
    // to the safety record and has the owner take them in; gives the phrases of the safety settings put back.
    std::vector<std::string> takeIn(const Config& edited, const std::optional<std::string>& since);
    // Writes `settings` to config.json as above; why not, when it was not.
    std::optional<std::string> write(Config settings, bool atStartUp);
    void refuseLoosening(const std::vector<std::string>& phrases);

    Loop& loop_;
    Owner owner_;
    // config.json's text as last read or written.
    std::optional<std::string> base_;
    // A text of config.json that held no JSON object and was kept aside, until config.json is written again.
    std::optional<std::string> brokenKept_;
    // config.json's modification time at the last check.
    std::optional<Time> modified_;
};

} // namespace quorvello
