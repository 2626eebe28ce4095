#pragma once

#include "core/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// The arguments of one command, read alike by every command. A key that is missing gives no value, and so does a
// value of a type the reader does not take.
class CommandArgs {
public:
    // `args` is a JSON object; anything else counts as no arguments.
    explicit CommandArgs(Json args);

    // Whether the key is there at all, whatever its value (null included).
    bool has(std::string_view key) const;
    // The value itself; nothing when the key is missing.
    const Json* value(std::string_view key) const;

    // A JSON string, as it is (not trimmed). A number is no text.
    std::optional<std::string> str(std::string_view key) const;
    // A JSON number (true and false count as 1 and 0), or a string that is wholly a decimal floating-point
    // number as the C library reads one in the "C" locale (no leading blank, nothing left over). A value that is
    // negative or not finite gives nothing, as if it were missing; one above `max` is lowered to `max`.
    std::optional<double> num(std::string_view key, double max) const;
    // A JSON boolean; a string that is on, true, yes, 1 or off, false, no, 0 in any letter case; a whole number,
    // false for 0 and true for any other. Nothing for any other value.
    std::optional<bool> boolean(std::string_view key) const;

private:
    Json args_;
};

} // namespace quorvello
