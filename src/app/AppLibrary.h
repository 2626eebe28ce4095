#pragma once

#include <filesystem>

// The app role's code (the user interface on Qt, and everything the app builds on it) is a private library of the
// bundle, loaded only once the process has decided to be the app: the command-line roles, which agents start on
// every hook, never map Qt. The library lies in the Frameworks folder beside the executable's folder: the bundle's
// Contents/Frameworks when the executable is its Contents/MacOS/Quorvello.
namespace quorvello::AppLibrary {

// The library's entry: runs the app (AppMain::run) and gives the process's exit status.
using Entry = int(int argc, char** argv);
inline constexpr const char* entryName = "quorvello_app_main";

// The library of the executable at `executable`.
std::filesystem::path of(const std::filesystem::path& executable);
// Loads the library of this process's executable and runs the app. A library that cannot be loaded is said on
// standard error, and the status is 1.
int run(int argc, char** argv);

} // namespace quorvello::AppLibrary
