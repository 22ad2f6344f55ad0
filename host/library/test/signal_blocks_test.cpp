// The general signal blocks made by name as a scenario makes them: their values over a table of
// cases (expected values worked out by hand, bit for bit where the order of the additions
// shows), their ports, and the parameters they refuse with the key path and what was expected.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exact_values.h"
#include "host_error.h"
#include "library_block.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;

/// Every input element fed from its own storage, the outputs computed once at t = 0.
std::vector<double> outputOf(LibraryBlock& block, const std::vector<std::vector<double>>& inputs) {
  // A row of the wrong length is reported, and the copy is cut to the shorter length so that it
  // cannot run past either end. The fatal ASSERT macros are no choice here, as they need a
  // function returning void.
  for (size_t p = 0; p < inputs.size(); ++p) {
    std::span<double> in = block.input(static_cast<int>(p));
    EXPECT_EQ(in.size(), inputs[p].size()) << "input " << p;
    std::copy(inputs[p].begin(), inputs[p].begin() + std::min(in.size(), inputs[p].size()),
              in.begin());
  }
  // Called once all inputs are filled, because the result is computed from them here.
  block.outputs(0.0, true);
  const std::span<const double> y = block.output(0);
  // The values are copied out of the block's storage, so the result outlives the block and later
  // calls.
  return {y.begin(), y.end()};
}

// One row of the value table. inputs holds one vector per input port, in port order, each as long
// as that port is wide; a port of width 1 feeds its single value to every element of the output.
struct ValueCase {
  const char* name;
  const char* block;
  const char* parameters;
  std::vector<std::vector<double>> inputs;
  std::vector<double> expected;
};

// Equal to 0.0 under ==, so the rows that use it mean something only because the results are
// compared bit for bit.
constexpr double kNegativeZero = -0.0;

// The rows with zeros pin how a sum begins. 0.0 + -0.0 and 0.0 - 0.0 are both +0.0, so a sum
// started from zero would lose the sign; the first term has to be taken as it is, or negated. With
// "-+", 5 and 2 give -5 + 2 = -3. 1e200 times 1e200 is beyond the range of a double and must give
// infinity, not an error. -1.0 / 340.29 is written as a division because multiplying by a rounded
// reciprocal could differ in the last bit.
const ValueCase kValues[] = {
    {"GainOfOne", "gain", "{}", {{-3.25}}, {-3.25}},
    {"GainScalesEveryElement",
     "gain",
     R"({"width": 3, "gain": 2.5})",
     {{4, -1, 0.5}},
     {10, -2.5, 1.25}},
    {"GainPerElement", "gain", R"({"width": 3, "gain": [1, -2, 0.5]})", {{3, 4, -8}}, {3, -8, -4}},
    {"GainKeepsTheSignOfZero", "gain", R"({"gain": -1})", {{0.0}}, {kNegativeZero}},
    {"ProductOfEqualWidths", "product", R"({"width": 2})", {{2, 3}, {4, 5}}, {8, 15}},
    {"ProductScalarTimesVector",
     "product",
     R"({"width": 3, "inputWidths": [1, 3]})",
     {{2}, {1.5, -3, 0.25}},
     {3, -6, 0.5}},
    {"ProductVectorTimesScalar",
     "product",
     R"({"width": 3, "inputWidths": [3, 1]})",
     {{1.5, -3, 0.25}, {-4}},
     {-6, 12, -1}},
    {"ProductOfOneElement",
     "product",
     "{}",
     {{1e200}, {1e200}},
     {std::numeric_limits<double>::infinity()}},
    // A Mach number: airspeed over the speed of sound, each element by one division.
    {"ProductDivides",
     "product",
     R"({"width": 3, "inputWidths": [3, 1], "operation": "divide"})",
     {{680.58, 340.29, -1.0}, {340.29}},
     {2.0, 1.0, -1.0 / 340.29}},
    {"ProductDividesByZeroToAnInfinity",
     "product",
     R"({"operation": "divide"})",
     {{1.0}, {0.0}},
     {std::numeric_limits<double>::infinity()}},
    {"SumOfTwo", "sum", "{}", {{1.5}, {2.25}}, {3.75}},
    // Left to right: (0.1 - 0.2) + 0.3 is 0.19999999999999998; (0.1 + 0.3) - 0.2 would be 0.2.
    {"SumAddsLeftToRight",
     "sum",
     R"({"signs": "+-+", "width": 2})",
     {{1, 0.1}, {2, 0.2}, {3, 0.3}},
     {2, 0.19999999999999998}},
    // (1e16 + 1) rounds to 1e16 before 1e16 is taken away again.
    {"SumRoundsEachAddition", "sum", R"({"signs": "++-"})", {{1e16}, {1}, {1e16}}, {0.0}},
    {"SumNegatesALeadingMinus", "sum", R"({"signs": "-+"})", {{5}, {2}}, {-3}},
    {"SumOfOneNegatedZero", "sum", R"({"signs": "-"})", {{0.0}}, {kNegativeZero}},
    {"SumOfOneKeepsNegativeZero", "sum", R"({"signs": "+"})", {{kNegativeZero}}, {kNegativeZero}},
    {"SumBroadcastsOneElement",
     "sum",
     R"({"signs": "+-", "width": 3, "inputWidths": [3, 1]})",
     {{1, 2, 3}, {0.5}},
     {0.5, 1.5, 2.5}},
};

class SignalBlockValues : public ::testing::TestWithParam<ValueCase> {};

// Each row makes its own block and hands it to outputOf, which feeds the inputs and computes once.
// The lengths must agree before the loop, which indexes expected by the size of the output.
TEST_P(SignalBlockValues, AreTheElementwiseResult) {
  const ValueCase& c = GetParam();
  auto block = makeLibraryBlock(c.block, Json::parse(c.parameters), "instances.x");
  const std::vector<double> y = outputOf(*block, c.inputs);
  ASSERT_EQ(y.size(), c.expected.size());
  for (size_t i = 0; i < y.size(); ++i) EXPECT_BITS_EQ(c.expected[i], y[i]) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalBlockValues, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// The other way to feed a block: instead of writing into its input storage, each input element is
// given the address of a double held elsewhere. The scalar 3 multiplies both areas, giving 1.5 and
// 0.75.
TEST(SignalBlockInputs, ReadWhatTheyAreConnectedTo) {
  auto block = makeLibraryBlock("product", Json::parse(R"({"width": 2, "inputWidths": [1, 2]})"),
                                "instances.p");
  // These locals live until the end of the test, so the addresses handed to the block are still
  // valid when the outputs are computed.
  const double factor = 3.0;
  const std::vector<double> areas = {0.5, 0.25};
  // The arguments are the port, the element within it and the address. Elements are connected one
  // at a time, so the port of width 2 needs two calls and its sources need not lie side by side.
  block->connectInput(0, 0, &factor);
  block->connectInput(1, 0, &areas[0]);
  block->connectInput(1, 1, &areas[1]);
  // The value tests pass true here; with false the products must be complete all the same.
  block->outputs(0.0, false);
  EXPECT_EQ(std::vector<double>(block->output(0).begin(), block->output(0).end()),
            (std::vector<double>{1.5, 0.75}));
}

// Three ways of setting units are covered: product takes one for each input and another for its
// output, sum takes one for all its ports, and gain made without parameters falls back on "1", the
// unit of a plain number.
TEST(SignalBlockPorts, CarryTheirNamesUnitsAndWidths) {
  auto product = makeLibraryBlock(
      "product", Json::parse(R"({"width": 79, "inputWidths": [1, 79], "inputUnits": ["Pa", "m^2"],
                      "unit": "N", "name": "stationForce", "meaning": "strip force"})"),
      "instances.p");
  // The counts must hold before the ports are indexed and references to them are taken.
  ASSERT_EQ(product->inputPorts().size(), 2u);
  ASSERT_EQ(product->outputPorts().size(), 1u);
  const LibraryPort& a = product->inputPorts()[0];
  const LibraryPort& b = product->inputPorts()[1];
  const LibraryPort& y = product->outputPorts()[0];
  EXPECT_EQ(std::string(a.description.name) + " " + a.description.unit, "a Pa");
  EXPECT_EQ(std::string(b.description.name) + " " + b.description.unit, "b m^2");
  EXPECT_EQ((std::vector<int>{a.width, b.width, y.width}), (std::vector<int>{1, 79, 79}));
  // Both inputs act on the output at the same instant, which whoever orders the blocks has to
  // know: what feeds them must be computed first.
  EXPECT_TRUE(a.directFeedthrough && b.directFeedthrough);
  EXPECT_EQ(
      std::string(y.description.name) + " " + y.description.unit + " " + y.description.meaning,
      "stationForce N strip force");
  // Plain arithmetic on the inputs has no times of its own at which it steps.
  EXPECT_TRUE(product->eventTimes().empty());

  // The number of signs sets the number of inputs, so "+-+" makes three, named u0 to u2. They
  // share one unit because only like quantities can be added.
  auto sum = makeLibraryBlock("sum", Json::parse(R"({"signs": "+-+", "unit": "N m"})"), "s");
  ASSERT_EQ(sum->inputPorts().size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const PortDescription& d = sum->inputPorts()[k].description;
    EXPECT_EQ(std::string(d.name) + " " + d.unit, "u" + std::to_string(k) + " N m");
  }
  EXPECT_EQ(std::string(sum->outputPorts()[0].description.name), "y");
  EXPECT_EQ(std::string(sum->outputPorts()[0].description.unit), "N m");

  // A null in place of the parameter object means all defaults.
  auto gain = makeLibraryBlock("gain", nullptr, "g");
  EXPECT_EQ(std::string(gain->inputPorts()[0].description.unit) + " " +
                gain->outputPorts()[0].description.unit,
            "1 1");
}

// One row of refused parameters, with a piece of text that the error must contain.
struct BadParameters {
  const char* name;
  const char* block;
  const char* parameters;
  const char* message;
};

// An unknown block is reported under the key "library", everything else under "parameters". A
// value of the wrong type is answered with its type, one out of range with the value itself, so
// width 2.5 gives "a number" but width 0 gives "0". The first message stops after "sum", so blocks
// listed later can be added without touching this row, while gain, product and sum must stay first
// in that order. Input widths [2, 3] fail at index 0, as 2 is neither 1 nor the output's width 3.
const BadParameters kBad[] = {
    {"UnknownBlock", "gian", "{}",
     "instances.x.library: no library block named \"gian\"; did you mean \"gain\"? (library "
     "blocks: gain, product, sum"},
    {"NotAnObject", "gain", "[1]",
     "instances.x.parameters: expected an object of parameters, got an array"},
    {"UnknownKey", "gain", R"({"widht": 3})",
     "instances.x.parameters.widht: unknown parameter of gain; did you mean \"width\"? (its "
     "parameters: width, gain, inputUnit, unit, name, meaning)"},
    {"WidthAsText", "gain", R"({"width": "3"})",
     "instances.x.parameters.width: expected a whole number from 1 to 100000, got a string"},
    {"WidthFractional", "sum", R"({"width": 2.5})",
     "instances.x.parameters.width: expected a whole number from 1 to 100000, got a number"},
    {"WidthZero", "product", R"({"width": 0})",
     "instances.x.parameters.width: expected a whole number from 1 to 100000, got 0"},
    {"GainOfOtherLength", "gain", R"({"width": 3, "gain": [1, 2]})",
     "instances.x.parameters.gain: expected a number, or an array of 3 numbers (one per element), "
     "got 2"},
    {"GainElementText", "gain", R"({"width": 2, "gain": [1, "2"]})",
     "instances.x.parameters.gain[1]: expected a number, got a string"},
    {"InputWidthOfNeither", "product", R"({"width": 3, "inputWidths": [2, 3]})",
     "instances.x.parameters.inputWidths[0]: expected 1 or 3 (the output's width), got 2"},
    {"InputWidthsTooFew", "sum", R"({"signs": "+++", "inputWidths": [1, 1]})",
     "instances.x.parameters.inputWidths: expected an array of 3 whole numbers, each 1 to 100000, "
     "got 2 entries"},
    {"SignsOtherThanPlusMinus", "sum", R"({"signs": "+*"})",
     "instances.x.parameters.signs: expected 1 to 32 signs, each \"+\" or \"-\""},
    {"SignsEmpty", "sum", R"({"signs": ""})", "instances.x.parameters.signs: expected 1 to 32"},
    {"UnitEmpty", "gain", R"({"unit": ""})",
     "instances.x.parameters.unit: expected a unit symbol such as \"N\" or \"1\", got an empty "
     "string"},
    {"UnitWithComma", "sum", R"({"unit": "N,m"})",
     "instances.x.parameters.unit: expected a unit of printable characters without quotes or "
     "commas"},
    {"InputUnitNotText", "product", R"({"inputUnits": ["Pa", 2]})",
     "instances.x.parameters.inputUnits[1]: expected a string, got a whole number"},
    {"ProductOperationUnknown", "product", R"({"operation": "power"})",
     "instances.x.parameters.operation: expected \"multiply\" or \"divide\", got \"power\""},
    {"NameLikeAPortNumber", "gain", R"({"name": "y2"})",
     "instances.x.parameters.name: expected a port name of letters and digits starting with a "
     "small letter, at most 64 characters, not of the form yN, got \"y2\""},
};

class SignalBlockParameters : public ::testing::TestWithParam<BadParameters> {};

// Making the block must be enough to raise the error, so the result is thrown away. The text is
// searched rather than compared whole, because several rows give only its beginning.
TEST_P(SignalBlockParameters, AreRefusedWithTheirKeyPath) {
  const BadParameters& c = GetParam();
  try {
    makeLibraryBlock(c.block, Json::parse(c.parameters), "instances.x");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// The row names complete the test names and must differ from one another within this table.
INSTANTIATE_TEST_SUITE_P(Cases, SignalBlockParameters, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks the registry itself, so a newly added block is checked for a summary and for the meaning
// of each parameter without a change here.
TEST(LibraryRegistry, DescribesEveryBlockAndItsParameters) {
  std::vector<std::string> names;
  for (const LibraryBlockInfo& info : libraryBlocks()) {
    names.push_back(info.name);
    EXPECT_TRUE(isLibraryBlock(info.name));
    EXPECT_FALSE(info.summary.empty()) << info.name;
    for (const LibraryParameter& p : info.parameters) {
      EXPECT_FALSE(p.meaning.empty()) << info.name << "." << p.name;
      // A default must be JSON the block takes: each block is made from its defaults alone.
      if (!p.defaultValue.empty()) {
        // Parsing shows only that the default is well-formed JSON, not that the block accepts it.
        // Parameters with an empty default are passed over, as empty text does not parse.
        EXPECT_NO_THROW(Json::parse(p.defaultValue)) << p.name;
      }
    }
  }
  // Only these three are made from nothing. The same cannot be asked of every registered block,
  // since table1D, for one, refuses to be made without breakpoints.
  for (const char* name : {"gain", "product", "sum"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_NO_THROW(makeLibraryBlock(name, nullptr, "instances.x")) << name;
  }
  // A name that is not registered must get a plain false, so callers can ask before making a
  // block, which would throw.
  EXPECT_FALSE(isLibraryBlock("qbar_sf"));
}

}  // namespace
}  // namespace aeroloads::testing
