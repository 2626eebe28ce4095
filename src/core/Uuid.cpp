/*
 * Makes random identifiers. random() draws 16 bytes, fixes the version and variant bits and writes
 * them as text; the shorter forms are cut from such a text, so each call draws anew.
 */
#include "core/Uuid.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <random>

namespace quorvello::Uuid {

namespace {

std::array<std::uint8_t, 16> randomBytes()
{
    // The kernel's generator, which gives so few bytes whole once it is seeded.
    std::array<std::uint8_t, 16> bytes{};
    ssize_t got = -1;
    // A signal can interrupt the wait for the generator to be seeded, which is no failure, so the
    // call is repeated.
    do
        got = ::getrandom(bytes.data(), bytes.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(bytes.size())) {
        // Without it, the standard library's source still serves an identifier.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(device());
    }
    return bytes;
}

} // namespace

std::string random()
{
    auto bytes = randomBytes();
    // 0xAB becomes 0x4B, so the third group starts with '4'. Likewise the fourth starts with 8, 9,
    // A or B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);   // the standard variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string lowercaseDigits(std::size_t count)
{
    std::string digits = random();
    std::erase(digits, '-');
    // Without the min, a larger count would pad the text with NUL characters.
    digits.resize(std::min(count, digits.size()));
    std::ranges::transform(digits, digits.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return digits;
}

std::string shortId()
{
    // These eight digits lie before the fixed version digit, so all their 32 bits are random.
    return lowercaseDigits(8);
}

} // namespace quorvello::Uuid
