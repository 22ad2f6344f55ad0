// Numbers as sfhost reads and writes them: exact decimal text, or the exact bits in hexadecimal.
#pragma once

#include <cstdint>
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

/// Reads "nan", "inf", "-inf" or "0x" followed by exactly 16 hexadecimal digits as the bits of a
/// double; nullopt for anything else. The host stores the bits with storeBits: a signalling NaN
/// returned as a double passes through the x87 unit on 32-bit x86, which quiets it.
std::optional<std::uint64_t> parseNumberBits(std::string_view text);
/// The same as a double, for tests on 64-bit builds.
std::optional<double> parseNumberString(std::string_view text);

/// Writes the bits into a double without passing it through a floating-point register.
void storeBits(std::uint64_t bits, double& out);

enum class DecimalParse { Ok, NotANumber, OutOfRange };
/// Reads a decimal number: an optional sign, digits with an optional point, an optional exponent
/// ("-1.5", "+2", ".5", "3.", "1e-0", "2.5E+3"), correctly rounded. Subnormal results are kept; a
/// magnitude below the smallest subnormal reads as a zero of its sign; OutOfRange for one beyond
/// the largest double. Spaces, words and hexadecimal forms are NotANumber.
DecimalParse parseDecimal(std::string_view text, double& out);

}  // namespace aeroloads
