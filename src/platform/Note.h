#pragma once

#include <string>

namespace quorvello {

// A note for the person: a title and a body.
struct Note {
    std::string title;
    std::string body;
    bool operator==(const Note&) const = default;
};

} // namespace quorvello
