#include "hostlinux/LinuxServices.h"

#include "core/Text.h"
#include "core/Utf8.h"
#include "host/AppBundle.h"
#include "host/SessionBus.h"
#include "machine/Machine.h"
#include "machine/Spawn.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quorvello {

namespace fs = std::filesystem;

namespace {

// The application bundles directly in the folder, by name.
std::vector<fs::path> bundlesIn(const fs::path& folder)
{
    std::vector<fs::path> bundles;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".app" && it->is_directory(error))
            bundles.push_back(it->path());
    }
    std::ranges::sort(bundles);
    return bundles;
}

// The program of that name in the first folder of PATH that has it as an executable file (an empty entry is no
// folder here).
std::optional<std::string> inPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    for (const std::string_view folder : Text::pieces(path ? path : "", ":")) {
        const std::string candidate = std::string(folder) + "/" + std::string(name);
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The file:// address of an absolute path: every byte but the slashes and the characters that an address leaves
// unescaped (letters, digits, "-", ".", "_" and "~") written as %XX, so any name the file system allows reads back.
std::string fileAddress(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || std::string_view("/-._~").find(character) != std::string_view::npos;
        if (plain)
            address += character;
        else
            address += {'%', hex[byte >> 4], hex[byte & 0xF]};
    }
    return address;
}

} // namespace

std::optional<std::string> LinuxWorkspace::applicationFor(std::string_view bundleIdentifier)
{
    const std::string wanted = Utf8::lowercased(bundleIdentifier);
    for (const std::string& folder : applicationFolders()) {
        for (const fs::path& bundle : bundlesIn(folder)) {
            const auto identifier = AppBundle::names(bundle.string()).identifier;
            if (identifier && Utf8::lowercased(*identifier) == wanted)
                return bundle.string();
        }
    }
    return std::nullopt;
}

bool LinuxWorkspace::exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

std::string LinuxWorkspace::displayName(const std::string& path)
{
    const std::string_view name = Text::lastPathComponent(path);
    return std::string(name.empty() ? path : name);
}

std::optional<std::string> LinuxWorkspace::bundleIdentifier(const std::string& path)
{
    return AppBundle::names(path).identifier;
}

std::optional<std::string> LinuxWorkspace::iconFile(const std::string& path)
{
    return AppBundle::info(path).icon;
}

bool LinuxWorkspace::openURL(const std::string& url)
{
    if (url.starts_with(settingsScheme)) {
        const std::string pane = url.substr(settingsScheme.size());
        return Machine::current()
            .update([&](MachineState& state) { state.showSettingsPane(pane, std::chrono::system_clock::now()); })
            .has_value();
    }
    const auto opener = inPath("xdg-open");
    if (!opener)
        return false;
    const auto pid = Spawn::start(*opener, {"xdg-open", url}, {});
    if (!pid)
        return false;
    std::thread([pid = *pid] { Spawn::wait(pid); }).detach();
    return true;
}

// Sent without waiting for an answer: a file manager may take its time to come up, and the caller has nothing to
// do with its answer.
bool LinuxWorkspace::reveal(const std::string& path)
{
    using namespace std::chrono_literals;
    if (!path.starts_with('/'))
        return false;
    const SessionBus::Connection bus = SessionBus::open(2s);
    if (!bus)
        return false;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems") < 0)
        return false;
    const std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> message(raw, &sd_bus_message_unref);
    const std::string address = fileAddress(path);
    return sd_bus_message_append_strv(raw, std::vector<char*>{const_cast<char*>(address.c_str()), nullptr}.data()) >= 0
        && sd_bus_message_append(raw, "s", "") >= 0 && sd_bus_message_set_expect_reply(raw, 0) >= 0
        && sd_bus_send(bus.get(), raw, nullptr) >= 0 && sd_bus_flush(bus.get()) >= 0;
}

} // namespace quorvello
