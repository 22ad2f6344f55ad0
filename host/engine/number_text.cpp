#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace aeroloads {

char* formatDecimalTo(char* out, double x) {
  if (std::isnan(x)) return std::copy_n("nan", 3, out);
  if (std::isinf(x)) return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
  // The shortest round-trip form is at most 24 characters ("-2.2250738585072014e-308").
  char* end = std::to_chars(out, out + kMaxDecimalChars - 2, x).ptr;
  if (std::find_if(out, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

std::string formatDecimal(double x) {
  char buffer[kMaxDecimalChars];
  return std::string(buffer, formatDecimalTo(buffer, x));
}

std::string formatHexBits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char buffer[19];
  buffer[0] = '0';
  buffer[1] = 'x';
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) buffer[2 + i] = kDigits[(bits >> (60 - 4 * i)) & 0xF];
  return std::string(buffer, 18);
}

std::string formatJsonNumber(double x, bool hex) {
  if (hex) return '"' + formatHexBits(x) + '"';
  if (!std::isfinite(x)) return '"' + formatDecimal(x) + '"';
  return formatDecimal(x);
}

std::optional<double> parseNumberString(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  uint64_t bits = 0;
  for (char c : text.substr(2)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    bits = bits << 4 | static_cast<uint64_t>(digit);
  }
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace aeroloads
