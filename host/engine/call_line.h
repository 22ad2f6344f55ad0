// One host call as sfhost trace reads it: a JSON object on one line,
//   {"t": 12.5, "major": true, "inputs": [[1.0], [0.8, 0.0, 0.0, 0.0], ...]}
// Numbers are JSON numbers or the strings "nan", "inf", "-inf" and "0x" with 16 hex digits of the
// exact bits; "-0" is negative zero.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace aeroloads {

/// A malformed call line; what() is the reason, without the line number.
class CallLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostCall {
  double t = 0.0;
  bool major = true;                        // an absent "major" is a major time step
  bool hasInputs = false;                   // an absent "inputs" keeps the previous values
  std::vector<std::vector<double>> inputs;  // one vector per port, of the port's width
};

/// Reads one call line for a block whose input ports have these widths. Every number is checked
/// before the call is returned, so a bad line changes nothing. Throws CallLineError.
HostCall parseCallLine(std::string_view line, const std::vector<size_t>& inputWidths);

}  // namespace aeroloads
