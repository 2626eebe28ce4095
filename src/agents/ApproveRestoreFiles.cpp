#include "agents/ApproveRestoreFiles.h"

#include "agents/ApprovePutBack.h"
#include "core/Files.h"
#include "core/Sha256.h"
#include "platform/StateFiles.h"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <string>

namespace quorvello::AutoApprove {

namespace {

namespace fs = std::filesystem;

// The bytes that `make` gives, or nothing when it throws.
template <typename Make>
std::optional<std::string> bytesOf(Make make)
{
    try {
        return make();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes one set for the target, which held `left` (the bytes read back after turning on): nothing unless it still
// holds them. The copy and its digest both come from that one reading, so the script never puts back a copy made
// from other bytes than those it checks for. The digest and the path follow the copy only when it was written.
void put(const fs::path& folder, const std::string& name, const fs::path& target, std::string_view left,
         const std::optional<std::string>& restored)
{
    if (!restored)
        return;
    std::error_code error;
    const fs::path real = fs::canonical(target, error);
    struct stat status {};
    if (error || ::stat(real.c_str(), &status) != 0 || Files::read(real) != left)
        return;
    const fs::path copy = folder / (name + ".restored");
    const fs::path digest = folder / (name + ".sha");
    const fs::path path = folder / (name + ".target");
    if (!StateFiles::writeDurably(*restored, copy, status.st_mode & 0777))
        return;
    if (!StateFiles::writeDurably(Sha256::hex(left), digest, 0600)
        || !StateFiles::writeDurably(real.string(), path, 0600)) {
        for (const auto& file : {copy, digest, path})
            StateFiles::remove(file);
    }
}

} // namespace

bool clearRestoreFolder()
{
    StateFiles::remove(restoreFolder());
    std::error_code error;
    return !fs::exists(fs::symlink_status(restoreFolder(), error));
}

void saveShellRestore(const Journal& journal, const ClaudeSettings& claude, std::string_view codexText)
{
    if (!clearRestoreFolder())
        return;
    const fs::path folder = StateFiles::folder("approve-restore");
    if (claude.bytes)
        put(folder, "claude", claudeSettingsFile(), *claude.bytes,
            bytesOf([&] {
                return claudeEdit(restoredClaude(claude.settings, journal), claude.bytes, journal.claudeTexts).text;
            }));
    put(folder, "codex", codexFile(journal), codexText,
        bytesOf([&] { return restoredCodex(codexText, journal); }));
}

} // namespace quorvello::AutoApprove
