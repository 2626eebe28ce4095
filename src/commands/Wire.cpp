#include "commands/Wire.h"

#include "core/UniqueFd.h"
#include "core/Utf8.h"
#include "platform/StateFiles.h"

#include <fcntl.h>

#include <cerrno>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvello::Wire {

namespace {

constexpr std::size_t longestId = 64;

bool writable(const Json& value)
{
    return (value.is_object() || value.is_array()) && !JsonText::hasNonFinite(value);
}

// A letter or a number, possibly followed by marks and further letters and numbers that belong to the same
// character; or "-". Bytes that are not UTF-8 are neither.
bool isIdCharacter(std::string_view character)
{
    if (character == "-")
        return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(character.data());
    const auto length = static_cast<int32_t>(character.size());
    for (int32_t i = 0; i < length;) {
        const bool first = i == 0;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const auto allowed = first ? U_GC_L_MASK | U_GC_N_MASK : U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
        if ((Utf8::categoryMask(c) & allowed) == 0)
            return false;
    }
    return true;
}

} // namespace

std::filesystem::path replyDir()
{
    return StateFiles::folder("replies");
}

std::filesystem::path replyFile(std::string_view id)
{
    return replyDir() / (std::string(id) + ".json");
}

std::filesystem::path takenMarker(std::string_view id)
{
    return replyDir() / (std::string(id) + ".taken");
}

std::error_code take(std::string_view id)
{
    // Of two that make the marker at once, one alone makes it.
    if (UniqueFd(::open(takenMarker(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)))
        return {};
    return {errno, std::generic_category()};
}

bool isValidId(std::string_view id)
{
    const auto characters = Utf8::characters(id);
    if (characters.empty() || characters.size() > longestId)
        return false;
    for (std::string_view character : characters)
        if (!isIdCharacter(character))
            return false;
    return true;
}

std::string json(const Json& value)
{
    return writable(value) ? JsonText::pretty(value) : "{}";
}

std::string compact(const Json& value)
{
    return writable(value) ? JsonText::compact(value) : "{}";
}

} // namespace quorvello::Wire
