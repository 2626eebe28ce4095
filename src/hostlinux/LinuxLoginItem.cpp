/*
 * Switches starting at login on and off through a desktop entry in the user's autostart folder.
 * Both directions rest on currentExec(): setEnabled() writes its text into the entry, and
 * enabled() accepts the entry only if its Exec value is that same text. An entry left from another
 * path of the executable thus reads as off until it is written anew.
 */
#include "hostlinux/LinuxServices.h"

#include "core/Files.h"
#include "core/Text.h"
#include "host/Host.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace quorvello {

namespace {

namespace fs = std::filesystem;

fs::path entryFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME that is unset, empty or relative is passed over for the .config folder in
    // the home.
    const fs::path base = config && *config == '/' ? fs::path(config) : Files::home() / ".config";
    return base / "autostart" / "com.zelmorand.Quorvello.desktop";
}

// The Exec value that starts the executable: the path as one quoted argument, escaped for the value's string
// form, "%" doubled so that it is no field code. Nothing for a path with a control character, which a desktop
// entry cannot hold.
std::optional<std::string> execValue(std::string_view executable)
{
    std::string value = "\"";
    for (char c : executable) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
        // A reader undoes two layers, first the string's escapes and then the quoting. A "$" is
        // written as two backslashes and "$", which the first layer turns into one backslash and
        // "$", the second into "$". A backslash becomes four, then two, then one.
        if (c == '"' || c == '`' || c == '$')
            value += "\\\\";
        else if (c == '\\')
            value += "\\\\\\";
        else if (c == '%')
            value += '%';
        value += c;
    }
    return value + "\"";
}

std::optional<std::string> currentExec()
{
    auto executable = Host::current().mainBundle->executablePath();
    return executable ? execValue(*executable) : std::nullopt;
}

} // namespace

bool LinuxLoginItem::enabled()
{
    const auto exec = currentExec();
    const auto text = Files::read(entryFile());
    if (!exec || !text)
        return false;
    std::istringstream lines(*text);
    bool inEntry = false, startsThis = false, off = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('[')) {
            // Keys count in this group alone; the header of another group ends it.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        const auto key = Text::trimmed(std::string_view(line).substr(0, equals));
        const auto value = Text::trimmed(std::string_view(line).substr(equals + 1));
        // The last Exec line decides, whereas a single line that switches the entry off holds
        // whatever follows.
        if (key == "Exec")
            startsThis = value == *exec;
        else if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            off = true;
    }
    return startsThis && !off;
}

bool LinuxLoginItem::setEnabled(bool on)
{
    const fs::path file = entryFile();
    std::error_code error;
    // Removing a file that is not there returns false without an error, so being off already
    // counts as success.
    if (!on)
        return fs::remove(file, error) || !error;
    const auto exec = currentExec();
    if (!exec)
        return false;
    Files::createFolders(file.parent_path());
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Quorvello\nExec=" + *exec
        + "\nX-GNOME-Autostart-enabled=true\n";
    return Files::replace(entry, file, 0644, Files::Flush::none);
}

} // namespace quorvello
