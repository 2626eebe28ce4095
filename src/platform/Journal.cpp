#include "platform/Journal.h"

#include "core/JsonRead.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "platform/Priority.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"

#include <signal.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace quorvello {

std::optional<Touched> Touched::fromJson(const Json& value)
{
    auto pid = JsonRead::requiredMember(value, "pid", JsonRead::whole<pid_t>);
    auto start = JsonRead::requiredMember(value, "start", JsonRead::whole<std::uint64_t>);
    auto path = JsonRead::requiredMember(value, "path", JsonRead::text);
    auto paused = JsonRead::requiredMember(value, "paused", JsonRead::boolean);
    if (!pid || !start || !path || !paused)
        return std::nullopt;
    return Touched{*pid, *start, std::move(*path), *paused};
}

Json Touched::toJson() const
{
    return {{"pid", pid}, {"start", start}, {"path", path}, {"paused", paused}};
}

namespace Journal {

namespace {

StateFiles::Path touchedFile()
{
    return StateFiles::file("touched.json");
}

StateFiles::Path resumeFile()
{
    return StateFiles::file("resume-pids");
}

// Replaces resume-pids with the lines; deletes it for none.
void writeLines(const std::string& lines)
{
    if (lines.empty())
        StateFiles::remove(resumeFile());
    else
        StateFiles::writeDurably(lines, resumeFile());
}

// A line of the script's format cannot hold a path with a line break; such an entry stays in touched.json only.
bool fitsOneLine(std::string_view path)
{
    return path.find_first_of("\r\n") == std::string_view::npos;
}

// The lines "<pid>\t<path>" of resume-pids or the older files. A line without a tab, with nothing on either side
// of it, or with a pid that is no whole number of 32 bits (an optional sign allowed) is skipped.
std::vector<Listed> parseListed(std::string_view text)
{
    std::vector<Listed> listed;
    for (std::string_view line : Text::pieces(text, "\r\n")) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size())
            continue;
        std::string_view number = line.substr(0, tab);
        if (number.starts_with('+') && number.size() > 1 && number[1] != '-')
            number.remove_prefix(1);
        const auto pid = Numbers::parseInteger(number);
        if (pid && std::in_range<pid_t>(*pid))
            listed.push_back({static_cast<pid_t>(*pid), std::string(line.substr(tab + 1))});
    }
    return listed;
}

// The process still runs: its pid has the recorded start time and path.
bool stillRuns(const Touched& entry)
{
    const auto info = Procs::info(entry.pid);
    return info && info->isSame(entry.start) && Procs::path(entry.pid) == entry.path;
}

// Resumes or un-slows the process after checking its start time once more. Never signals this process or the
// first one.
bool putBack(const Touched& entry)
{
    if (entry.pid < 2 || !Procs::isSame(entry.pid, entry.start))
        return false;
    if (entry.paused)
        return entry.pid != ::getpid() && ::kill(entry.pid, SIGCONT) == 0;
    return Priority::normal(entry.pid);
}

// Puts back each listed process that still runs the listed path, as it runs now.
void putBackListed(std::vector<Listed> listed, bool paused)
{
    for (Listed& process : listed) {
        if (Procs::path(process.pid) != process.path)
            continue;
        if (const auto start = Procs::startTime(process.pid))
            putBack({process.pid, *start, std::move(process.path), paused});
    }
}

} // namespace

bool carryOut(const Touched& entry)
{
    if (entry.pid < 2)
        return false;
    const auto now = Procs::info(entry.pid);
    if (!now || !now->isSame(entry.start))
        return false;
    if (entry.paused)
        return entry.pid != ::getpid() && !now->stopped && ::kill(entry.pid, SIGSTOP) == 0;
    return Priority::slow(entry.pid);
}

bool save(const std::vector<Touched>& list)
{
    std::string lines;
    for (const Touched& entry : list)
        if (entry.paused && fitsOneLine(entry.path))
            lines += std::to_string(entry.pid) + '\t' + entry.path + '\n';
    const auto before = StateFiles::read(resumeFile());
    writeLines(lines);

    bool saved = false;
    if (list.empty()) {
        StateFiles::remove(touchedFile());
        saved = !StateFiles::exists(touchedFile());
    } else {
        Json entries = Json::array();
        for (const Touched& entry : list)
            entries.push_back(entry.toJson());
        saved = StateFiles::writeDurably(JsonText::compact(entries), touchedFile());
    }
    // The journal still says what it said: so do the lines, or the watchdog would resume what was never paused.
    if (!saved)
        writeLines(before.value_or(""));
    return saved;
}

std::vector<Touched> undo(const std::vector<Touched>& list)
{
    std::vector<Touched> left;
    for (const Touched& entry : list)
        if (stillRuns(entry) && !putBack(entry) && stillRuns(entry))
            left.push_back(entry);
    return left;
}

void undoLegacyFiles()
{
    for (const auto& [name, paused] : {std::pair{"paused", true}, std::pair{"slowed", false}}) {
        const auto file = StateFiles::file(name);
        const auto text = StateFiles::read(file);
        if (!text)
            continue;
        putBackListed(parseListed(*text), paused);
        StateFiles::remove(file);
    }
}

std::optional<std::vector<Touched>> load()
{
    const auto text = StateFiles::read(touchedFile());
    if (!text) {
        if (StateFiles::exists(touchedFile()))
            return std::nullopt;
        return std::vector<Touched>{};
    }
    const auto json = JsonText::parse(*text);
    if (!json)
        return std::nullopt;
    return JsonRead::list(*json, Touched::fromJson);
}

std::vector<Listed> listedForResume()
{
    return parseListed(StateFiles::read(resumeFile()).value_or(""));
}

Recovery recover()
{
    undoLegacyFiles();
    const auto entries = load();
    if (!entries) {
        putBackListed(listedForResume(), true);
        return {{}, true};
    }
    Recovery recovery{undo(*entries), false};
    save(recovery.left);
    return recovery;
}

} // namespace Journal

} // namespace quorvello
