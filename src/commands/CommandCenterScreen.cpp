// What the command center shows on the screen: a picture of the popover written into the state folder, and a short
// announcement in the notch island.
#include "commands/CommandCenter.h"

#include "core/Text.h"
#include "core/Utf8.h"
#include "engine/Engine.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <filesystem>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// Time for the popover to appear and lay itself out before it is drawn.
constexpr Duration snapshotDelay = 1600ms;
constexpr std::string_view defaultSnapshotName = "snapshot.png";
constexpr std::size_t longestIslandTitle = 40;
constexpr std::size_t longestIslandSubtitle = 80;
constexpr Duration islandShownFor = 3600ms;

// The file name a snapshot is written under, whatever folder the path names: its last component, "snapshot.png"
// when there is none. Nothing for a name that does not end in ".png" (any letter case), that begins with "." or
// that holds a control character (at a NUL the file system would cut it).
std::optional<std::string> snapshotName(const std::optional<std::string>& path)
{
    std::string name(Text::lastPathComponent(path.value_or("")));
    if (name.empty())
        name = defaultSnapshotName;
    if (!Utf8::lowercased(name).ends_with(".png") || name.starts_with('.') || Utf8::hasControl(name))
        return std::nullopt;
    return name;
}

// An island line: the text on one line, cut to its first `longest` characters.
std::string islandLine(std::string text, std::size_t longest)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return std::string(Utf8::firstCharacters(text, longest));
}

} // namespace

// The picture is taken a moment later, once the popover shows the page asked for, and goes to a file of the state
// folder, which replaces whatever is there under that name (a link planted there is replaced, never followed). The
// popover stays open.
void CommandCenter::snapshot(Call& call)
{
    const auto name = snapshotName(call.args.str("path"));
    if (!name) {
        fail(call, "snapshot name must end in .png");
        return;
    }
    const bool settingsPage = call.args.str("where") == "settings";
    if (settingsPage)
        app_.showSettings();
    else
        app_.showPopover();
    loop_.after(snapshotDelay, [weak = weak_from_this(), call = std::move(call), name = *name, settingsPage]() mutable {
        if (auto center = weak.lock())
            center->takeSnapshot(call, name, settingsPage);
    });
}

void CommandCenter::takeSnapshot(Call& call, const std::string& name, bool settingsPage)
{
    if (settingsPage)
        app_.showSettings();
    else if (!app_.popoverShown())
        app_.showPopover();
    const auto png = app_.popoverPNG();
    const auto path = std::filesystem::absolute(StateFiles::dir() / name);
    if (!png || !StateFiles::writeAtomically(*png, path)) {
        fail(call, "snapshot failed");
        return;
    }
    ok(call, {{"path", path.string()}});
}

// Shown only while the island is enabled; the reply is the same either way.
void CommandCenter::island(Call& call)
{
    const std::string title = islandLine(call.args.str("title").value_or("Quorvello"), longestIslandTitle);
    const std::string subtitle =
        islandLine(call.args.str("subtitle").value_or(engine_->statusLine()), longestIslandSubtitle);
    app_.island().show(title, subtitle, engine_->holding.get(), islandShownFor);
    ok(call);
}

} // namespace quorvello
