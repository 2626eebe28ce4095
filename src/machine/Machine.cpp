/*
 * Keeps the machine's state in one JSON file below a root folder and lets several processes change
 * it in turn. A change goes through update(), which reads, alters and stores the state under an
 * exclusive lock and then logs the resulting events. Reading takes no lock, and write() stores a
 * whole state without logging.
 */
#include "machine/Machine.h"

#include "core/Files.h"
#include "core/UniqueFd.h"
#include "host/SystemPaths.h"
#include "machine/MachineEvents.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace quorvello {

namespace {

// Holds the machine's lock file exclusively for its life.
class StateLock {
public:
    // Creates the lock file but not its folder; without the folder the lock is false and update()
    // gives nothing.
    explicit StateLock(const std::string& folder)
        : fd_(::open((folder + "/state.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd_)
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    explicit operator bool() const { return static_cast<bool>(fd_); }

private:
    // Closing the descriptor releases the lock. It is opened close-on-exec because a started
    // program that inherited it would keep the lock held.
    UniqueFd fd_;
};

bool store(const MachineState& state, const std::string& file)
{
    return Files::replace(JsonText::pretty(state.json()) + "\n", file, 0644, Files::Flush::none);
}

// Appends one line per event of the change to the log, in one write. The log is there to be read; a change is
// never undone for it.
void logEvents(const MachineState& before, const MachineState& after, const std::string& log)
{
    std::string lines;
    for (const auto& event : MachineEvents::between(before, after))
        lines += event.text + "\n";
    if (lines.empty())
        return;
    const UniqueFd fd(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd) {
        [[maybe_unused]] const auto written = ::write(fd.get(), lines.data(), lines.size());
    }
}

} // namespace

Machine::Machine(std::string root) : root_(std::move(root))
{
    // "/srv/m//" becomes "/srv/m", while a lone "/" stays and is treated separately in path().
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

Machine Machine::current()
{
    return Machine(SystemPaths::root());
}

std::string Machine::folder() const
{
    return path("/machine");
}

std::string Machine::stateFile() const
{
    return folder() + "/state.json";
}

std::string Machine::eventsLog() const
{
    return folder() + "/events.log";
}

std::string Machine::path(std::string_view systemPath) const
{
    return root_ == "/" ? std::string(systemPath) : root_ + std::string(systemPath);
}

bool Machine::exists() const
{
    struct stat info;
    return ::stat(stateFile().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<MachineState> Machine::read() const
{
    const auto text = Files::read(stateFile());
    return text ? MachineState::fromText(*text) : std::nullopt;
}

std::optional<MachineState> Machine::update(const std::function<void(MachineState&)>& change) const
{
    StateLock lock(folder());
    if (!lock)
        return std::nullopt;
    auto state = read();
    if (!state)
        return std::nullopt;
    MachineState changed = *state;
    // Runs with the lock held, so the function must not call update() or write() on the same
    // machine: a second flock through another descriptor would wait for this one forever.
    change(changed);
    // An unchanged state is not stored again, so the file is left untouched and no event is
    // logged.
    if (changed.json() == state->json())
        return changed;
    if (!store(changed, stateFile()))
        return std::nullopt;
    logEvents(*state, changed, eventsLog());
    return changed;
}

bool Machine::write(const MachineState& state) const
{
    std::error_code error;
    // The folder must exist before the lock file can be made in it. A failure here shows as a lock
    // that could not be opened.
    std::filesystem::create_directories(folder(), error);
    StateLock lock(folder());
    return lock && store(state, stateFile());
}

} // namespace quorvello
