#pragma once

#include <filesystem>
#include <string_view>

namespace quorvello {

// A new folder that only this user may enter (mkdtemp, mode 0700) in the system's temporary folder (TMPDIR, else
// /tmp), named "<prefix>-XXXXXX"; removed with everything in it at the end of its life.
class PrivateFolder {
public:
    // When the folder cannot be made, made() is false and errno tells why.
    explicit PrivateFolder(std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace quorvello
