/*
 * Finds the latest modification time in a folder tree. newest() opens the top folder and
 * newestIn() walks it, calling itself for subfolders with one level less and the same budget by
 * reference, so entries spent deep down are missing higher up. What can't be read is skipped, not
 * reported.
 */
#include "agents/Transcripts.h"

#include "core/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace quorvello::Transcripts {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Nothing for a time too far out for a time point (a file touched to the year 3000).
std::optional<Time> modified(const struct stat& attributes)
{
    return timeAt(std::chrono::seconds(attributes.st_mtim.tv_sec),
                  std::chrono::nanoseconds(attributes.st_mtim.tv_nsec));
}

// The walk of one open folder; takes the descriptor.
std::optional<Time> newestIn(UniqueFd folder, int depth, int& budget)
{
    const std::unique_ptr<DIR, CloseDir> listing(::fdopendir(folder.get()));
    if (!listing)
        return std::nullopt;
    // The listing owns the descriptor now and closes it; without the release it would be closed
    // twice.
    folder.release();
    const int at = ::dirfd(listing.get());
    std::optional<Time> best;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with('.'))
            continue;
        if (budget < 1)
            break;
        // Charged before the entry is examined, so one whose attributes can't be read costs as
        // well.
        --budget;
        struct stat attributes = {};
        if (::fstatat(at, entry->d_name, &attributes, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (const auto time = modified(attributes); time && (!best || *time > *best))
            best = time;
        if (depth < 2 || !S_ISDIR(attributes.st_mode))
            continue;
        UniqueFd inner(::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner)
            continue;
        // An empty best compares less than any time, so the first find wins.
        if (auto found = newestIn(std::move(inner), depth - 1, budget); found && found > best)
            best = found;
    }
    return best;
}

} // namespace

std::optional<Time> newest(const std::string& folder, int depth, int& budget)
{
    // Unlike the folders below it, the top folder may be a symbolic link.
    UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return std::nullopt;
    return newestIn(std::move(opened), depth, budget);
}

} // namespace quorvello::Transcripts
