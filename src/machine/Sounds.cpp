/*
 * Maps sound names to .aiff files in the machine's sound folder, creates the standard ones and
 * logs what was played into the state. Installing and looking up build paths through the same
 * function, so both agree on where a sound lives; the log changes the state alone and does not
 * check that a file exists.
 */
#include "machine/Sounds.h"

#include "host/SystemPaths.h"

#include <filesystem>
#include <fstream>

namespace quorvello::Sounds {

namespace {

constexpr const char* part = "soundsPlayed";
constexpr std::size_t recordsKept = 100;

} // namespace

const std::vector<std::string_view>& standard()
{
    static const std::vector<std::string_view> names = {"Glass", "Hero",      "Ping", "Pop",    "Purr",
                                                        "Submarine", "Funk", "Bottle", "Tink", "Blow"};
    return names;
}

std::optional<std::string> file(const Machine& machine, std::string_view name)
{
    // The explicit length 2 puts the NUL in the searched set; a view made from the bare literal
    // would end after "/".
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    return machine.path(SystemPaths::systemSounds.named()) + "/" + std::string(name) + ".aiff";
}

bool install(const Machine& machine)
{
    std::error_code error;
    std::filesystem::create_directories(machine.path(SystemPaths::systemSounds.named()), error);
    for (const std::string_view name : standard()) {
        // The standard names are non-empty and hold neither "/" nor NUL, so there is a path to
        // dereference.
        const std::string path = *file(machine, name);
        if (!std::filesystem::exists(path, error) && !std::ofstream(path))
            return false;
    }
    return true;
}

void recordPlayed(MachineState& state, std::string_view name, Time at)
{
    Json& played = state.json()[part];
    if (!played.is_array())
        played = Json::array();
    played.push_back({{"name", name}, {"at", unixSeconds(at)}});
    // The oldest records are at the front: with 101 of them, the first one is erased.
    if (played.size() > recordsKept)
        played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(played.size() - recordsKept));
}

} // namespace quorvello::Sounds
