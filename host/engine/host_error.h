// Errors of the host: a block's or the host's own failure (exit status 1 in sfhost) and bad input
// from the user (exit status 2).
#pragma once

#include <stdexcept>
#include <string>

namespace aeroloads {

/// A failure reported by a block (its error status or mexErrMsgTxt) or by the host itself.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Input the user gave that the host cannot take: a bad path, a malformed call line, a bad
/// scenario.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace aeroloads
