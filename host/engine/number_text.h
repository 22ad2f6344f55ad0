// Numbers as sfhost reads and writes them: exact decimal text, or the exact bits in hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aeroloads {

/// The shortest decimal that reads back to the same bits, always with a '.' or an exponent
/// ("1.0", "-0.0", "1e+300"); non-finite values as "nan", "inf", "-inf". Not quoted.
std::string formatDecimal(double x);
/// The same text written at `out`, which has room for kMaxDecimalChars; returns its end.
char* formatDecimalTo(char* out, double x);
inline constexpr int kMaxDecimalChars = 32;
/// "0x" and 16 lowercase hexadecimal digits of the bits.
std::string formatHexBits(double x);
/// A number as a JSON value: a bare decimal, or a quoted "nan", "inf", "-inf"; with `hex`, the
/// quoted bits.
std::string formatJsonNumber(double x, bool hex);

/// Reads "nan", "inf", "-inf" or "0x" followed by exactly 16 hexadecimal digits; nullopt for
/// anything else.
std::optional<double> parseNumberString(std::string_view text);

}  // namespace aeroloads
