// table1D and saturation made by name as a scenario makes them: their values over a table of
// cases worked out by hand (bit for bit: each breakpoint gives its own value, a limit itself),
// and the parameters they refuse with the key path and what was expected.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exact_values.h"
#include "host_error.h"
#include "library_block.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;

// A NaN compares unequal to everything, itself included, so the tests that feed it check the
// result with std::isnan rather than against an expected value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Under == this equals 0.0, so only a comparison of bits can tell a saturation that hands back its
// input from one that hands back a lower limit of 0.
constexpr double kNegativeZero = -0.0;

// One row of the value table. The parameters are JSON text, parsed when the test runs, and input
// and expected must each have as many elements as the block is wide: the "width" in the
// parameters, or one element where a row leaves it out.
struct ValueCase {
  const char* name;
  const char* block;
  const char* parameters;
  std::vector<double> input;
  std::vector<double> expected;
};

// Breakpoints 0, 1, 3 with values 10, 20, 0: slopes 10 and -10 per unit.
#define TABLE R"("breakpoints": [0, 1, 3], "values": [10, 20, 0])"

// For the table rows, 0.5 gives 10 + 0.5 * 10 = 15, and 2.75 gives 20 - 1.75 * 10 = 2.5. Outside
// the breakpoints the default holds the end values 10 and 0, while "extrapolate" runs on along the
// end slopes: -1 gives 10 - 10 = 0 and 4 gives 0 - 10 = -10. In the saturation rows,
// -1.0000000000000002 and 2.0000000000000004 are the doubles just outside the limits, so the
// smallest possible excess must already be cut. Equal limits, as 5 and 5, are accepted and pin the
// element.
const ValueCase kValues[] = {
    {"TableBetweenBreakpoints",
     "table1D",
     "{" TABLE ", \"width\": 3}",
     {0.5, 2, 2.75},
     {15, 10, 2.5}},
    {"TableAtEachBreakpoint", "table1D", "{" TABLE ", \"width\": 3}", {0, 1, 3}, {10, 20, 0}},
    {"TableHoldsBelowAndAbove", "table1D", "{" TABLE ", \"width\": 2}", {-1, 4}, {10, 0}},
    {"TableExtendsItsEndIntervals",
     "table1D",
     "{" TABLE ", \"width\": 2, \"outside\": \"extrapolate\"}",
     {-1, 4},
     {0, -10}},
    {"TableExtrapolatedHitsItsLastValue",
     "table1D",
     "{" TABLE ", \"outside\": \"extrapolate\"}",
     {3},
     {0}},
    // 0.1 + ((0.2 - 0.1) / 0.2) (0.7 - 0.1) would not be 0.7 exactly; the breakpoint gives it.
    {"TableBreakpointsGiveTheirValueExactly",
     "table1D",
     R"({"breakpoints": [0.1, 0.3, 0.7], "values": [0.1, 0.7, 0.3], "width": 3})",
     {0.1, 0.3, 0.7},
     {0.1, 0.7, 0.3}},
    {"TableOfOneBreakpointIsAConstant",
     "table1D",
     R"({"breakpoints": [5], "values": [2.5], "outside": "extrapolate", "width": 3})",
     {-100, 5, 1e300},
     {2.5, 2.5, 2.5}},
    {"SaturationWithinLimits",
     "saturation",
     R"({"lower": -1, "upper": 2, "width": 3})",
     {-1, 0.5, 2},
     {-1, 0.5, 2}},
    {"SaturationBeyondLimits",
     "saturation",
     R"({"lower": -1, "upper": 2, "width": 4})",
     {-1.5, 1e300, -1.0000000000000002, 2.0000000000000004},
     {-1, 2, -1, 2}},
    {"SaturationPerElement",
     "saturation",
     R"({"lower": [0, -10, 5], "upper": [1, -5, 5], "width": 3})",
     {2, 0, 4},
     {1, -5, 5}},
    {"SaturationKeepsNegativeZero",
     "saturation",
     R"({"lower": 0, "upper": 1})",
     {kNegativeZero},
     {kNegativeZero}},
};

#undef TABLE

class FlightSignalBlockValues : public ::testing::TestWithParam<ValueCase> {};

// Makes a fresh block for each row, so no row can depend on another. The order is fixed: fill the
// input, call outputs, then read the output.
TEST_P(FlightSignalBlockValues, AreTheElementwiseResult) {
  const ValueCase& c = GetParam();
  auto block = makeLibraryBlock(c.block, Json::parse(c.parameters), "instances.x");
  // The span is a view of the block's own input storage, so copying into it is what sets the
  // input.
  std::span<double> u = block->input(0);
  // This has to stop the test: std::copy does not check the span's length, and a row longer than
  // the block's width would write past its end.
  ASSERT_EQ(u.size(), c.input.size());
  std::copy(c.input.begin(), c.input.end(), u.begin());
  block->outputs(0.0, true);
  const std::span<const double> y = block->output(0);
  ASSERT_EQ(y.size(), c.expected.size());
  // Bits are compared rather than values within a tolerance, so a breakpoint's value that is off
  // by one rounding, or a zero of the wrong sign, fails.
  for (size_t i = 0; i < y.size(); ++i) EXPECT_BITS_EQ(c.expected[i], y[i]) << "element " << i;
}

// The row's name becomes the end of the test's name, so each must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, FlightSignalBlockValues, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Comparisons with NaN are false, so a search for the interval or a clamp written with comparisons
// can easily turn a NaN into an ordinary end value or limit and hide an upstream fault. Both ways
// of treating inputs outside the table are tried, since each may take its own path.
TEST(FlightSignalBlocks, GiveNaNForNaN) {
  for (const char* parameters :
       {R"({"breakpoints": [0, 1], "values": [0, 1]})",
        R"({"breakpoints": [0, 1], "values": [0, 1], "outside": "extrapolate"})"}) {
    auto table = makeLibraryBlock("table1D", Json::parse(parameters), "t");
    table->input(0)[0] = kNaN;
    table->outputs(0.0, true);
    EXPECT_TRUE(std::isnan(table->output(0)[0])) << parameters;
  }
  auto saturation = makeLibraryBlock("saturation", Json::parse(R"({"lower": 0, "upper": 1})"), "s");
  saturation->input(0)[0] = kNaN;
  saturation->outputs(0.0, true);
  EXPECT_TRUE(std::isnan(saturation->output(0)[0]));
}

// The table has a unit for its input and another for its output, because it maps one quantity to
// another. Saturation takes a single "unit" and must show it on both ports, as limiting a value
// leaves its unit unchanged.
TEST(FlightSignalBlocks, PortsCarryTheirNamesAndUnits) {
  auto table = makeLibraryBlock(
      "table1D", Json::parse(R"({"breakpoints": [0, 1], "values": [0, 1], "inputUnit": "s",
                      "unit": "rad", "name": "pitchProgram", "meaning": "pitch over time"})"),
      "t");
  EXPECT_EQ(std::string(table->inputPorts()[0].description.name) + " " +
                table->inputPorts()[0].description.unit,
            "u s");
  const PortDescription& y = table->outputPorts()[0].description;
  EXPECT_EQ(std::string(y.name) + " " + y.unit + " " + y.meaning,
            "pitchProgram rad pitch over time");
  auto saturation = makeLibraryBlock(
      "saturation", Json::parse(R"({"lower": 0, "upper": 1, "unit": "rad"})"), "s");
  EXPECT_EQ(std::string(saturation->inputPorts()[0].description.unit) + " " +
                saturation->outputPorts()[0].description.unit,
            "rad rad");
}

// One row of refused parameters. The message is a piece that the error text must contain, not the
// whole text.
struct BadParameters {
  const char* name;
  const char* block;
  const char* parameters;
  const char* message;
};

// Each row is meant to break one rule, so the message can be tied to it. The breakpoint rows give
// "values" as the single number 0, a form that fits any number of breakpoints. With lower [0, 2]
// and upper [1, 1], element 0 passes and element 1 fails as 1 is below 2, which is why the message
// must name element 1.
const BadParameters kBad[] = {
    {"TableWithoutBreakpoints", "table1D", R"({"values": [1]})",
     "instances.x.parameters.breakpoints: missing"},
    {"TableBreakpointsDecreasing", "table1D", R"({"breakpoints": [0, 2, 1], "values": 0})",
     "instances.x.parameters.breakpoints[2]: expected a number greater than the one before "
     "(2.0), got 1.0"},
    {"TableBreakpointsNotAnArray", "table1D", R"({"breakpoints": 3, "values": 0})",
     "instances.x.parameters.breakpoints: expected an array of at least 1 numbers, each greater "
     "than the one before, got number"},
    {"TableBreakpointText", "table1D", R"({"breakpoints": [0, "1"], "values": 0})",
     "instances.x.parameters.breakpoints[1]: expected a number"},
    {"TableValuesOfOtherLength", "table1D", R"({"breakpoints": [0, 1], "values": [1, 2, 3]})",
     "instances.x.parameters.values: expected a number, or an array of 2 numbers"},
    {"TableOutsideUnknown", "table1D",
     R"({"breakpoints": [0, 1], "values": [1, 2], "outside": "clamp"})",
     "instances.x.parameters.outside: expected \"hold\" or \"extrapolate\", got \"clamp\""},
    {"SaturationWithoutUpper", "saturation", R"({"lower": 0})",
     "instances.x.parameters.upper: missing"},
    {"SaturationUpperBelowLower", "saturation", R"({"lower": 1, "upper": 0})",
     "instances.x.parameters.upper: expected each upper limit at or above its lower limit, got "
     "0.0 below 1.0"},
    {"SaturationElementUpperBelowLower", "saturation",
     R"({"lower": [0, 2], "upper": [1, 1], "width": 2})", "got 1.0 below 2.0 at element 1"},
    {"SaturationLimitsOfOtherWidth", "saturation", R"({"lower": [0, 1], "upper": 5, "width": 3})",
     "instances.x.parameters.lower: expected a number, or an array of 3 numbers"},
};

class FlightSignalBlockParameters : public ::testing::TestWithParam<BadParameters> {};

// The refusal must come while the block is being made, before any input is set or output computed.
// Only InputError is caught; an exception of another type ends the test as a failure.
TEST_P(FlightSignalBlockParameters, AreRefusedWithTheirKeyPath) {
  const BadParameters& c = GetParam();
  try {
    makeLibraryBlock(c.block, Json::parse(c.parameters), "instances.x");
    // Reached only when the block was made without complaint.
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlightSignalBlockParameters, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aeroloads::testing
