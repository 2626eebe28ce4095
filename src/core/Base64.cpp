/*
 * Converts bytes to padded Base64 text and back, moving three bytes or four characters at a time
 * through a 24-bit group. Decoding is strict: line breaks, blanks and missing padding are refused.
 */
#include "core/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorvello::Base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values stop at 63, so this one is recognised by its bits above 0x3F, even after being ORed
// with others.
constexpr std::uint8_t notInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> valueTable()
{
    std::array<std::uint8_t, 256> values{};
    values.fill(notInAlphabet);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}

constexpr std::array<std::uint8_t, 256> values = valueTable();

} // namespace

std::string encoded(std::string_view bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // A group of count bytes fills count + 1 characters, and "=" takes the rest. The single
        // byte 0x4D gives the indexes 19 and 16, so "TQ==".
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= count ? alphabet[group >> (18 - 6 * j) & 0x3F] : '=';
    }
    return text;
}

std::optional<std::string> decoded(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two; a third "=" is looked up like any character and refused.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;

    // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte, and an empty text gives no bytes.
    std::string bytes(text.size() / 4 * 3 - padding, '\0');
    for (std::size_t in = 0, out = 0; in < text.size(); in += 4, out += 3) {
        const bool last = in + 4 == text.size();
        std::uint32_t group = 0;
        std::uint8_t invalid = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Only the counted padding in the last group reads as zero; "=" anywhere else fails
            // the table lookup.
            const bool pad = last && i >= 4 - padding;
            const std::uint8_t value = pad ? 0 : values[static_cast<unsigned char>(text[in + i])];
            invalid |= value;
            group = group << 6 | value;
        }
        // One check covers all four characters, since a single invalid one leaves its high bits in
        // the OR.
        if (invalid > 0x3F)
            return std::nullopt;
        const std::size_t count = last ? 3 - padding : 3;
        // The bits of a padded group beyond its last byte must be zero, so each byte string has one text.
        if (last && (group & ((1u << (8 * (3 - count))) - 1)) != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            bytes[out + i] = static_cast<char>(group >> (16 - 8 * i) & 0xFF);
    }
    return bytes;
}

} // namespace quorvello::Base64
