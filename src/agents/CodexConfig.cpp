#include "agents/CodexConfig.h"

#include "agents/ForeignFile.h"
#include "core/Files.h"
#include "core/Utf8.h"
#include "platform/Setup.h"

#include <cstdlib>
#include <optional>

namespace quorvello::AutoApprove {

std::filesystem::path codexURL()
{
    if (const char* folder = std::getenv("CODEX_HOME"); folder && *folder)
        return std::filesystem::path(folder) / "config.toml";
    return Files::home() / ".codex" / "config.toml";
}

std::optional<std::string> codexText(const std::filesystem::path& file)
{
    auto content = ForeignFile::read(file);
    if (content.state == ForeignFile::Content::State::missing)
        return std::string();
    if (content.state == ForeignFile::Content::State::unreadable || !Utf8::isValid(content.bytes))
        return std::nullopt;
    return std::move(content.bytes);
}

std::string readCodex(const std::filesystem::path& file)
{
    auto text = codexText(file);
    if (!text)
        throw SetupError("Couldn't read ~/.codex/config.toml, so nothing was changed.");
    return std::move(*text);
}

void writeCodex(std::string_view text, std::string_view expecting, const std::filesystem::path& file)
{
    if (codexText(file) != expecting)
        throw SetupError("~/.codex/config.toml changed while Quorvello was editing it; try again.");
    ForeignFile::replace(file, text);
}

} // namespace quorvello::AutoApprove
