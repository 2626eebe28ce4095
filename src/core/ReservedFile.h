#pragma once

#include "core/UniqueFd.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace quorvello {

// A replacement of a file whose room on disk is taken before its content is known, so that the content can still be
// written once the disk has filled up meanwhile: a temporary file of its own beside the target, `room` bytes
// allocated. commit() writes the content and renames it over the target; a reservation never committed leaves
// nothing behind.
class ReservedFile {
public:
    // Nothing when the temporary file cannot be made or the disk has not the room.
    static std::unique_ptr<ReservedFile> reserve(const std::filesystem::path& target, std::size_t room, mode_t mode);
    ~ReservedFile();
    ReservedFile(const ReservedFile&) = delete;
    ReservedFile& operator=(const ReservedFile&) = delete;

    // Puts `data` in the target's place, whole or not at all; false when it could not (content beyond the room
    // reserved on a disk that is full, say) and on any call after the first.
    bool commit(std::string_view data);

private:
    ReservedFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd);

    std::filesystem::path target_;
    // Empty once committed.
    std::filesystem::path temporary_;
    UniqueFd fd_;
};

} // namespace quorvello
