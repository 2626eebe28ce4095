/*
 * Builds the application search list: the two system-wide folders first, then the one under HOME,
 * left out when that variable is unset or empty.
 */
#include "host/Workspace.h"

#include "host/SystemPaths.h"

#include <cstdlib>

namespace quorvello {

std::vector<std::string> Workspace::applicationFolders()
{
    std::vector<std::string> folders = {SystemPaths::applications.resolved(),
                                        SystemPaths::systemApplications.resolved()};
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/Applications");
    return folders;
}

} // namespace quorvello
