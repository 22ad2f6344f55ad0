// Checks shared by the block tests: a block's registration as `sfhost info --json` reports it,
// a table of host calls replayed through `sfhost trace --hex` with every number read back as its
// exact bits, and the maths library called at run time for expected values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace aeroloads::testing {

/// One vector of elements per port.
using PortValues = std::vector<std::vector<double>>;

struct ExpectedPort {
  const char* shape;  // "vector" or "matrix"
  std::vector<int> dimensions;
  bool directFeedthrough = true;  // inputs only
};
struct ExpectedWork {
  std::string name;
  int width;
  int dataTypeId;
};
struct ExpectedRegistration {
  std::vector<ExpectedPort> outputs;
  std::vector<ExpectedPort> inputs;
  std::vector<ExpectedWork> dwork;
  int nonsampledZeroCrossings = 0;
  bool parameterRecord = false;  // the block hands a parameter record to the host in start
};

/// `sfhost info --json BLOCK`, parsed; fails the test if sfhost fails.
nlohmann::json blockInfo(const std::string& block);

/// Ports (shape, dimensions, type double, feedthrough, sample time and offset 0.0), work vectors,
/// zero-crossing count, the parameter record, one continuous sample time, options 0x900 and four
/// checksum words set.
void expectRegistration(const std::string& block, const ExpectedRegistration& expected);

/// Ports of `n` vectors of width 1, the usual shape of a small block.
std::vector<ExpectedPort> scalarPorts(int n);

struct TraceCall {
  double t;
  bool major;
  PortValues inputs;  // empty: the previous inputs stay
};
struct TraceResult {
  PortValues outputs;
  std::vector<double> zeroCrossings;
};

/// Replays the calls through `sfhost trace --hex BLOCK` (inputs written as exact bits) and reads
/// back one result per call. Fails the test if sfhost fails, writes another number of lines or
/// another time than the call's.
std::vector<TraceResult> traceThroughSfhost(const std::string& block,
                                            const std::vector<TraceCall>& calls);

/// One major-step call per input set at t = 0, 1, 2, ...; the outputs of each.
std::vector<PortValues> outputsOfMajorCalls(const std::string& block,
                                            const std::vector<PortValues>& inputSets);

/// Bitwise equality of every element of every port; a failure names `what`, port and element.
/// A NaN matches any NaN: where two NaNs meet in a sum or product, which one survives (its sign
/// and payload) follows the operand order the compiler picks for the commutative operation, not
/// the block's description. Tests pin the bits of a NaN that passes through alone by name.
void expectPortsBitsEq(const PortValues& expected, const PortValues& actual,
                       const std::string& what);

/// The maths library's routines called through pointers the compiler cannot see through, so that
/// an expected value is computed by the same library at run time and never folded at build time.
namespace mathlib {
double sin(double x);
double cos(double x);
double atan(double x);
double sqrt(double x);
double pow(double x, double y);
}  // namespace mathlib

/// Values a description states for a case, compared by value: a NaN expects a NaN, and a zero
/// of either sign matches a zero of either sign.
void expectStatedValues(const PortValues& stated, const PortValues& actual,
                        const std::string& what);

}  // namespace aeroloads::testing
