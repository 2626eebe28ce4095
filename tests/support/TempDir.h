#pragma once

#include "core/PrivateFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorvello::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of its life.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "quorvello-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return path() / name; }

private:
    PrivateFolder folder_;
};

// Sets an environment variable (or unsets it, given nothing) and restores the old value at the end of its life.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A temporary HOME for one test: the state folder and the user's files live inside it.
class TempHome {
public:
    TempHome() : dir_("quorvello-home"), home_("HOME", dir_.path().string()) {}
    const std::filesystem::path& path() const { return dir_.path(); }
    // Puts a file where the state folder is, so that nothing can be written into it any more.
    static void blockStateFolder();

private:
    TempDir dir_;
    ScopedEnv home_;
};

// The whole content of a file, or "" when it cannot be read.
std::string readText(const std::filesystem::path& file);
// Writes the text to the file, creating its folders, and sets the mode.
void writeText(const std::filesystem::path& file, const std::string& text,
               std::filesystem::perms mode = std::filesystem::perms(0644));
// Dates the entry (its access and modification times, a link itself) `seconds` after 1970. False when the file
// system keeps another time, as those that hold no time that far out do.
bool dateAt(const std::filesystem::path& entry, long long seconds);

} // namespace quorvello::testing
