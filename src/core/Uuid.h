#pragma once

#include <string>

namespace quorvello::Uuid {

// A new random UUID (version 4) in its canonical upper-case text: 32 hexadecimal digits in groups of 8-4-4-4-12
// joined by "-", such as "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string random();
// The first `count` hexadecimal digits (at most 32) of a new random UUID without its dashes, lowercased.
std::string lowercaseDigits(std::size_t count);
// The first eight of them: a short identifier such as "3f2504e0".
std::string shortId();

} // namespace quorvello::Uuid
