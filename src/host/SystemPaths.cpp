#include "host/SystemPaths.h"

#include "host/Host.h"
#include "host/MainBundle.h"

#include <cstdlib>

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
    if (const auto machine = rootBefore(*executable, appExecutable.named()))
        ::setenv("QUORVELLO_ROOT", machine->c_str(), 1);
}

} // namespace SystemPaths

} // namespace quorvello
