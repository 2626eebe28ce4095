/*
 * Keeps apps' actions, the processes serving them and the runs handed between processes in one
 * part of the machine's state. An app lists itself with registerApp() and serve(); a caller finds
 * an action with named(), queues a run with hand() and keeps its id. The serving process reads
 * waiting(), claims a run with take() and stores the result with answer(), which the caller reads
 * through answerTo() and clears with withdraw(). The functions edit the state they are given and
 * take no lock, so processes sharing it need Machine::update() around each change.
 */
#include "machine/MachineShortcuts.h"

#include "host/ProcFs.h"

#include <algorithm>

namespace quorvello::MachineShortcuts {

namespace {

constexpr const char* part = "shortcuts";

// Finds or creates a member of the part, for writing. `empty` gives both the expected type and the
// starting value: a member of another type is replaced by it. The reference points into the state,
// so an edit through it is an edit of the state.
Json& section(MachineState& state, const char* key, const Json& empty)
{
    Json& shortcuts = state.json()[part];
    if (!shortcuts.is_object())
        shortcuts = Json::object();
    Json& value = shortcuts[key];
    if (value.type() != empty.type())
        value = empty;
    return value;
}

// The reading counterpart creates nothing and checks only the outer part, so callers have to test
// the type of what they get.
const Json* section(const MachineState& state, const char* key)
{
    const Json& json = state.json();
    const auto shortcuts = json.find(part);
    if (shortcuts == json.end() || !shortcuts->is_object())
        return nullptr;
    const auto found = shortcuts->find(key);
    return found == shortcuts->end() ? nullptr : &*found;
}

// An absent member and one of another type both read as an empty string, so a malformed record
// does not raise an error.
std::string text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// `otherwise` lets a caller choose a value that cannot be mistaken for a real one: lookups by run
// id pass -1, while hand() gives out ids from 1.
std::int64_t whole(const Json& object, const char* key, std::int64_t otherwise = 0)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : otherwise;
}

Json toJson(Process process)
{
    return {{"pid", process.pid}, {"start", process.start}};
}

// Whether the recorded process runs still.
bool stillRuns(const Json& record)
{
    // An absent caller or server arrives here as null and counts as ended.
    if (!record.is_object())
        return false;
    const auto pid = record.find("pid");
    const auto start = record.find("start");
    // Both types are checked before the values are read. The start time is compared along with the
    // pid, since the system can give the pid of an ended process to a new one.
    return pid != record.end() && pid->is_number_integer() && start != record.end() && start->is_number_integer()
        && ProcFs::isSame(pid->get<pid_t>(), start->get<std::uint64_t>());
}

bool isProcess(const Json& record, Process process)
{
    // An absent member reads as null, which equals no number, so an incomplete record matches no
    // process.
    return record.is_object() && record.value("pid", Json()) == process.pid
        && record.value("start", Json()) == process.start;
}

Json toJson(const Shortcuts::Action& action)
{
    // The parameter and the summary are written only when present, and actionFrom() takes their
    // absence as "none". "control" is written for the record alone; actionFrom() does not read it
    // back.
    Json json = {{"type", action.type}, {"title", action.title}};
    if (const auto& parameter = action.parameter)
        json["parameter"] = {{"name", parameter->name},          {"title", parameter->title},
                             {"default", parameter->defaultValue}, {"minimum", parameter->minimum},
                             {"maximum", parameter->maximum},    {"control", "stepper"}};
    if (action.summary)
        json["summary"] = *action.summary;
    return json;
}

Shortcuts::Action actionFrom(const Json& json)
{
    // Reads leniently: absent texts become empty and absent numbers 0, so a damaged record still
    // yields an action.
    Shortcuts::Action action;
    action.type = text(json, "type");
    action.title = text(json, "title");
    if (const auto parameter = json.find("parameter"); parameter != json.end() && parameter->is_object())
        action.parameter = Shortcuts::Parameter{.name = text(*parameter, "name"),
                                                .title = text(*parameter, "title"),
                                                .defaultValue = whole(*parameter, "default"),
                                                .minimum = whole(*parameter, "minimum"),
                                                .maximum = whole(*parameter, "maximum")};
    if (const auto summary = json.find("summary"); summary != json.end() && summary->is_string())
        action.summary = summary->get<std::string>();
    return action;
}

Json toJson(const Shortcuts::AppShortcut& shortcut)
{
    return {{"action", shortcut.action},
            {"phrase", shortcut.phrase},
            {"shortTitle", shortcut.shortTitle},
            {"systemImageName", shortcut.systemImageName}};
}

Shortcuts::AppShortcut appShortcutFrom(const Json& json)
{
    return {.action = text(json, "action"),
            .phrase = text(json, "phrase"),
            .shortTitle = text(json, "shortTitle"),
            .systemImageName = text(json, "systemImageName")};
}

template <typename Item>
std::vector<Item> listed(const Json& app, const char* key, Item (*from)(const Json&))
{
    std::vector<Item> items;
    // Keeps the order of the list and passes over entries that are not objects.
    if (const auto list = app.find(key); list != app.end() && list->is_array())
        for (const Json& entry : *list)
            if (entry.is_object())
                items.push_back(from(entry));
    return items;
}

// Removes the runs for which `gone` holds.
template <typename Gone>
void dropRuns(MachineState& state, Gone gone)
{
    // Rebuilds the list instead of erasing within it, which also drops entries that are not
    // objects. Pointers from runWith() no longer hold after this.
    Json& runs = section(state, "runs", Json::array());
    Json kept = Json::array();
    for (Json& run : runs)
        if (run.is_object() && !gone(run))
            kept.push_back(std::move(run));
    runs = std::move(kept);
}

Json* runWith(MachineState& state, std::int64_t id)
{
    // The pointer leads into the state and is good only until the list of runs changes.
    for (Json& run : section(state, "runs", Json::array()))
        if (run.is_object() && whole(run, "id", -1) == id)
            return &run;
    return nullptr;
}

} // namespace

void registerApp(MachineState& state, const App& app)
{
    Json actions = Json::array();
    for (const auto& action : app.catalog.actions)
        actions.push_back(toJson(action));
    Json appShortcuts = Json::array();
    for (const auto& shortcut : app.catalog.appShortcuts)
        appShortcuts.push_back(toJson(shortcut));
    // Assigns the app's whole record, so an action missing from the new catalog disappears.
    // Servers and runs are kept elsewhere in the part and stay.
    section(state, "apps", Json::object())[app.bundleId] = {
        {"name", app.name}, {"actions", std::move(actions)}, {"appShortcuts", std::move(appShortcuts)}};
}

std::vector<App> apps(const MachineState& state)
{
    std::vector<App> found;
    const Json* apps = section(state, "apps");
    if (!apps || !apps->is_object())
        return found;
    // The apps come in the order of the object's keys, which decides which app named() finds first
    // when two share a title.
    for (const auto& [bundleId, app] : apps->items()) {
        if (!app.is_object())
            continue;
        found.push_back({.bundleId = bundleId,
                         .name = text(app, "name"),
                         .catalog = {.actions = listed(app, "actions", &actionFrom),
                                     .appShortcuts = listed(app, "appShortcuts", &appShortcutFrom)}});
    }
    return found;
}

std::string phrase(const Shortcuts::AppShortcut& shortcut, std::string_view appName)
{
    std::string filled = shortcut.phrase;
    // The search resumes behind the inserted name: a name of 5 characters put in at 4 continues at
    // 9. Resuming at 4 would find the placeholder again, without end, if the name itself contained
    // it.
    for (auto at = filled.find(Shortcuts::applicationName); at != std::string::npos;
         at = filled.find(Shortcuts::applicationName, at + appName.size()))
        filled.replace(at, Shortcuts::applicationName.size(), appName);
    return filled;
}

std::optional<Named> named(const MachineState& state, std::string_view text)
{
    const std::vector<App> registered = apps(state);
    // Titles of all apps are tried before the first phrase, so a title in the last app wins over
    // an equal phrase in the first.
    for (const App& app : registered)
        for (const auto& action : app.catalog.actions)
            if (action.title == text)
                return Named{app, action};
    for (const App& app : registered)
        for (const auto& shortcut : app.catalog.appShortcuts) {
            if (phrase(shortcut, app.name) != text)
                continue;
            const auto& actions = app.catalog.actions;
            const auto action = std::find_if(actions.begin(), actions.end(),
                                             [&](const auto& candidate) { return candidate.type == shortcut.action; });
            // A shortcut whose action the app did not list is passed over and the search goes on.
            if (action != actions.end())
                return Named{app, *action};
        }
    return std::nullopt;
}

void serve(MachineState& state, std::string_view bundleId, Process server)
{
    // Overwrites without asking whether the earlier process still runs, so the latest one to call
    // serves.
    section(state, "servers", Json::object())[std::string(bundleId)] = toJson(server);
}

void stopServing(MachineState& state, std::string_view bundleId, Process server)
{
    Json& servers = section(state, "servers", Json::object());
    // The process is compared first, so an old server that stops late does not remove the record
    // of the one that replaced it.
    if (const auto found = servers.find(std::string(bundleId)); found != servers.end() && isProcess(*found, server))
        servers.erase(found);
}

bool served(const MachineState& state, std::string_view bundleId)
{
    const Json* servers = section(state, "servers");
    if (!servers || !servers->is_object())
        return false;
    const auto found = servers->find(std::string(bundleId));
    // A server that ended without stopServing() leaves its record behind; checking the process
    // keeps that from counting.
    return found != servers->end() && stillRuns(*found);
}

std::int64_t hand(MachineState& state, const Shortcuts::Run& run, std::string_view bundleId, Process caller)
{
    // Clears away runs nobody waits for, including those without a caller. It also makes sure that
    // the part is an object, which the access to "nextRun" below relies on.
    dropRuns(state, [](const Json& run) { return !stillRuns(run.value("caller", Json())); });
    // An absent counter, or one below 1, starts at 1; with 7 stored, the run gets 7 and 8 is
    // stored for the next. The counter is not turned back when runs are removed, so a late answer
    // to a withdrawn run does not reach a newer one.
    const std::int64_t id = std::max<std::int64_t>(whole(state.json()[part], "nextRun", 1), 1);
    state.json()[part]["nextRun"] = id + 1;
    section(state, "runs", Json::array()).push_back({{"id", id},
                    {"bundleId", bundleId},
                    {"action", run.action},
                    {"parameters", run.parameters},
                    {"caller", toJson(caller)}});
    return id;
}

std::vector<Run> waiting(const MachineState& state, std::string_view bundleId)
{
    std::vector<Run> found;
    const Json* runs = section(state, "runs");
    if (!runs || !runs->is_array())
        return found;
    for (const Json& run : *runs) {
        // A taken run stays in the list for its answer, so "taker" has to be checked here or a
        // second server would be offered it.
        if (!run.is_object() || text(run, "bundleId") != bundleId || run.contains("taker")
            || !stillRuns(run.value("caller", Json())))
            continue;
        // Parameters of another shape are replaced by an empty object, so the server can count on
        // an object.
        const Json parameters = run.value("parameters", Json::object());
        found.push_back({.id = whole(run, "id"),
                         .bundleId = std::string(bundleId),
                         .run = {.action = text(run, "action"),
                                 .parameters = parameters.is_object() ? parameters : Json::object()}});
    }
    return found;
}

bool take(MachineState& state, std::int64_t id, Process server)
{
    Json* run = runWith(state, id);
    // This check and the mark that follows belong in one locked update: otherwise two servers
    // could both find the run untaken and both carry it out.
    if (!run || run->contains("taker"))
        return false;
    (*run)["taker"] = toJson(server);
    return true;
}

void answer(MachineState& state, std::int64_t id, const std::optional<Shortcuts::Answer>& answer)
{
    Json* run = runWith(state, id);
    // The caller may have withdrawn the run meanwhile; its answer is then dropped silently.
    if (!run)
        return;
    // The empty object is stored first and stays empty for "no such action". That differs from a
    // run without "answer", which is still open. A second answer replaces the first one.
    Json& answered = (*run)["answer"] = Json::object();
    if (!answer)
        return;
    answered["dialog"] = answer->dialog;
    if (answer->value)
        answered["value"] = *answer->value;
}

// The two layers tell three cases apart: an empty outer optional means no answer yet or no such
// run, an empty inner one means that the app has no such action, and otherwise the answer is
// inside.
std::optional<std::optional<Shortcuts::Answer>> answerTo(const MachineState& state, std::int64_t id)
{
    const Json* runs = section(state, "runs");
    if (!runs || !runs->is_array())
        return std::nullopt;
    for (const Json& run : *runs) {
        if (!run.is_object() || whole(run, "id", -1) != id)
            continue;
        const auto answered = run.find("answer");
        if (answered == run.end() || !answered->is_object())
            return std::nullopt;
        // Spelled out as an inner optional, because std::nullopt here would make the outer one
        // empty and leave the caller waiting.
        if (!answered->contains("dialog"))
            return std::optional<Shortcuts::Answer>();
        Shortcuts::Answer answer{text(*answered, "dialog"), std::nullopt};
        if (const auto value = answered->find("value"); value != answered->end() && value->is_string())
            answer.value = value->get<std::string>();
        return answer;
    }
    return std::nullopt;
}

void withdraw(MachineState& state, std::int64_t id)
{
    // answerTo() leaves the run in place, so a caller that is done should call this. Otherwise the
    // run stays until a hand() made after that caller has ended. For an unknown id, no well-formed
    // run is removed.
    dropRuns(state, [&](const Json& run) { return whole(run, "id", -1) == id; });
}

} // namespace quorvello::MachineShortcuts
