/*
 * Translates paths between the system's names and their places under the root taken from
 * QUORVELLO_ROOT. Going out, the root is put in front; coming back, it is stripped, first as
 * written and then with its links resolved. The variable is read anew at each call, so
 * adoptRootOfExecutable() affects only the paths translated after it.
 */
#include "host/SystemPaths.h"

#include "host/Host.h"
#include "host/MainBundle.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quorvello {

std::string SystemPath::resolved() const
{
    return SystemPaths::resolve(path_);
}

namespace SystemPaths {

std::string root()
{
    const char* value = std::getenv("QUORVELLO_ROOT");
    std::string root = value ? value : "";
    // Stops at one character so that "/" survives, while "/tmp/m//" becomes "/tmp/m".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root.empty() ? "/" : root;
}

std::string resolve(std::string_view absolutePath)
{
    const std::string base = root();
    if (base == "/")
        return std::string(absolutePath);
    return base + std::string(absolutePath);
}

namespace {

// The path without `base`, when it lies under it.
std::optional<std::string> under(std::string_view base, std::string_view path)
{
    if (!path.starts_with(base))
        return std::nullopt;
    const std::string_view rest = path.substr(base.size());
    if (rest.empty())
        return "/";
    // The match must end at a folder boundary: the root "/tmp/m" does not hold "/tmp/m2/x", whose
    // rest is "2/x".
    if (rest.front() != '/')
        return std::nullopt;
    return std::string(rest);
}

// The root with its links resolved, worked out once for each root.
const std::string& canonical(const std::string& base)
{
    // Kept for each thread, so no lock is needed; a link changed later goes unnoticed while the
    // root's name stays the same.
    thread_local std::string forRoot;
    thread_local std::string resolved;
    if (forRoot != base) {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical(base, error);
        resolved = error ? base : path.string();
        forRoot = base;
    }
    return resolved;
}

} // namespace

std::optional<std::string> inMachine(std::string_view pathOnThisMachine)
{
    const std::string base = root();
    if (base == "/")
        return std::string(pathOnThisMachine);
    if (auto rest = under(base, pathOnThisMachine))
        return rest;
    return under(canonical(base), pathOnThisMachine);
}

std::string named(std::string_view pathOnThisMachine)
{
    return inMachine(pathOnThisMachine).value_or(std::string(pathOnThisMachine));
}

std::optional<std::string> rootBefore(std::string_view path, std::string_view systemPath)
{
    if (!path.ends_with(systemPath))
        return std::nullopt;
    std::string root(path.substr(0, path.size() - systemPath.size()));
    if (root.empty() || root == "/")
        return std::nullopt;
    return root;
}

void adoptRootOfExecutable()
{
    if (const char* given = std::getenv("QUORVELLO_ROOT"); given && *given)
        return;
    const auto executable = Host::current().mainBundle->executablePath();
    if (!executable)
        return;
    // The last argument overwrites, which is needed when the variable is set but empty: that case
    // passes the test above.
    if (const auto machine = rootBefore(*executable, appExecutable.named()))
        ::setenv("QUORVELLO_ROOT", machine->c_str(), 1);
}

} // namespace SystemPaths

} // namespace quorvello
