/*
 * Makes a uniquely named temporary folder on construction and deletes it with its contents on
 * destruction.
 */
#include "core/PrivateFolder.h"

#include <stdlib.h>

#include <string>

namespace quorvello {

PrivateFolder::PrivateFolder(std::string_view prefix)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / prefix).string() + "-XXXXXX";
    // mkdtemp writes the final name into `pattern`; on failure path_ stays empty, and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

PrivateFolder::~PrivateFolder()
{
    std::error_code ignored;
    if (made())
        std::filesystem::remove_all(path_, ignored);
}

} // namespace quorvello
