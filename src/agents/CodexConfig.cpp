#include "agents/CodexConfig.h"

#include "agents/ForeignFile.h"
#include "core/Utf8.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <cstdlib>
#include <optional>

namespace quorvello::AutoApprove {

namespace {

// The text of the file now: empty when it is missing, nothing when it cannot be read as UTF-8.
std::optional<std::string> currentText()
{
    auto content = ForeignFile::read(codexURL());
    if (content.state == ForeignFile::Content::State::missing)
        return std::string();
    if (content.state == ForeignFile::Content::State::unreadable || !Utf8::isValid(content.bytes))
        return std::nullopt;
    return std::move(content.bytes);
}

} // namespace

std::filesystem::path codexURL()
{
    if (const char* folder = std::getenv("CODEX_HOME"); folder && *folder)
        return std::filesystem::path(folder) / "config.toml";
    return StateFiles::home() / ".codex" / "config.toml";
}

std::string readCodex()
{
    auto text = currentText();
    if (!text)
        throw SetupError("Couldn't read ~/.codex/config.toml, so nothing was changed.");
    return std::move(*text);
}

void writeCodex(std::string_view text, std::string_view expecting)
{
    if (currentText() != expecting)
        throw SetupError("~/.codex/config.toml changed while Quorvello was editing it; try again.");
    ForeignFile::replace(codexURL(), text);
}

} // namespace quorvello::AutoApprove
