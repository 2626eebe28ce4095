#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers as text, independent of the C locale.
namespace quorvello::Numbers {

// Shortest text that reads back as the same value: 85, 7.3, 0.1, -2.5e-07.
std::string shortest(double value);
// Shortest text that reads back as the same 32-bit value.
std::string shortestFloat(float value);
// Plain decimal notation, never an exponent, in the fewest digits that read back as the same value: 85, 7.3,
// 0.00000025, 1000000000000000000000.
std::string plain(double value);
// Fixed notation with `decimals` digits after the point, rounded as printf's "%.*f" rounds.
std::string fixed(double value, int decimals);
std::string integer(long long value);
// The value rounded to the nearest 1/`steps` (10: tenths, 12: twelfths), halves away from zero: multiplied by
// `steps`, rounded and divided back.
double rounded(double value, double steps);
// A whole decimal number with optional leading "-", nothing else; nothing when the text is not one or is out of
// range.
std::optional<long long> parseInteger(std::string_view text);
// Decimal digits only, no sign, that fit 64 bits; nothing for any other text.
std::optional<unsigned long long> parseUnsigned(std::string_view text);
// A floating-point number written as the C library reads one in the "C" locale ("12.9", "+1e3", "0x1p4", "inf"),
// making up the whole text; nothing for any other text, leading white space included.
std::optional<double> parseDouble(std::string_view text);

} // namespace quorvello::Numbers
