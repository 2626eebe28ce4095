#pragma once

#include <filesystem>

namespace quorvello::StateFolder {

// Where the user's state folder lies, "$HOME/Library/Application Support/Quorvello", found from HOME at each call.
// Only its place: the folder is made, and written in, through StateFiles.
std::filesystem::path path();

} // namespace quorvello::StateFolder
