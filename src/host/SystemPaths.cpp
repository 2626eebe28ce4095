#include "host/SystemPaths.h"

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

} // namespace SystemPaths

} // namespace quorvello
