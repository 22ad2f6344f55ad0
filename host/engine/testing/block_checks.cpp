/*
 * Runs sfhost as a separate process and compares what it prints with what a block test expects.
 * expectRegistration reads the registration through blockInfo; outputsOfMajorCalls builds a call
 * table and passes it to traceThroughSfhost, which writes one JSON line per call and reads the
 * result lines back in the same order. Doubles travel as hex text, so decimal rounding cannot
 * alter them. Mismatches are recorded as test failures, while an unreadable trace line or number
 * throws.
 */
#include "block_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "number_text.h"
#include "testing.h"

namespace aeroloads::testing {

namespace {

// Only a string can qualify: a plain JSON number is refused like a string that does not parse,
// because there is no value to carry on with.
double readHexNumber(const nlohmann::json& value) {
  const auto parsed =
      value.is_string() ? parseNumberString(value.get<std::string>()) : std::nullopt;
  if (!parsed) throw std::runtime_error("not an exact hex number: " + value.dump());
  return *parsed;
}

// Builds one inner array per port, so two ports of widths 2 and 1 give [["..", ".."], [".."]]. The
// quotes also let NaN and infinity through, for which JSON has no number.
std::string inputsJson(const PortValues& inputs) {
  std::string text = "[";
  for (size_t p = 0; p < inputs.size(); ++p) {
    text += p > 0 ? ", [" : "[";
    for (size_t e = 0; e < inputs[p].size(); ++e) {
      if (e > 0) text += ", ";
      text += "\"" + formatHexBits(inputs[p][e]) + "\"";
    }
    text += "]";
  }
  return text + "]";
}

}  // namespace

nlohmann::json blockInfo(const std::string& block) {
  const ProcessResult result = runSfhost({"info", "--json", block});
  EXPECT_EQ(result.exitCode, 0) << block << ": " << result.err;
  // The last argument turns parse exceptions off: bad text gives a discarded value, which the
  // is_object() test in expectRegistration then rejects.
  return nlohmann::json::parse(result.out, nullptr, false);
}

std::vector<ExpectedPort> scalarPorts(int n) {
  // `n` must not be negative, as the cast would turn it into a huge count. Direct feedthrough
  // keeps its default of true.
  return std::vector<ExpectedPort>(static_cast<size_t>(n), ExpectedPort{"vector", {1}});
}

void expectRegistration(const std::string& block, const ExpectedRegistration& expected) {
  SCOPED_TRACE(block);
  const nlohmann::json info = blockInfo(block);
  ASSERT_TRUE(info.is_object()) << "sfhost info --json gave no JSON object";
  // A failed ASSERT in here leaves only the lambda, so after a wrong output count the inputs and
  // work vectors are still checked.
  auto expectPorts = [](const nlohmann::json& ports, const std::vector<ExpectedPort>& want,
                        bool input) {
    ASSERT_EQ(ports.size(), want.size()) << (input ? "input" : "output") << " port count";
    for (size_t p = 0; p < want.size(); ++p) {
      SCOPED_TRACE((input ? "input " : "output ") + std::to_string(p));
      EXPECT_EQ(ports[p]["shape"], want[p].shape);
      EXPECT_EQ(ports[p]["dimensions"], nlohmann::json(want[p].dimensions));
      EXPECT_EQ(ports[p]["dataType"], "double");
      EXPECT_EQ(ports[p]["sampleTime"], 0.0);
      EXPECT_EQ(ports[p]["offsetTime"], 0.0);
      if (input) {
        EXPECT_EQ(ports[p]["directFeedthrough"], want[p].directFeedthrough);
      }
    }
  };
  expectPorts(info["outputs"], expected.outputs, false);
  expectPorts(info["inputs"], expected.inputs, true);

  // Fatal on purpose of the loop below, which indexes the reported list by the expected count.
  ASSERT_EQ(info["dwork"].size(), expected.dwork.size()) << "work vector count";
  for (size_t i = 0; i < expected.dwork.size(); ++i) {
    EXPECT_EQ(info["dwork"][i]["name"], expected.dwork[i].name);
    EXPECT_EQ(info["dwork"][i]["width"], expected.dwork[i].width) << expected.dwork[i].name;
    EXPECT_EQ(info["dwork"][i]["dataTypeId"], expected.dwork[i].dataTypeId)
        << expected.dwork[i].name;
  }
  EXPECT_EQ(info["nonsampledZeroCrossings"], expected.nonsampledZeroCrossings);
  // Compared as one whole value, so a second sample time fails as well as a different period or
  // offset.
  EXPECT_EQ(info["sampleTimes"], nlohmann::json::parse("[[0.0, 0.0]]"));
  EXPECT_EQ(info["options"], 0x900);
  EXPECT_EQ(info["hasParameterRecord"], expected.parameterRecord);
  ASSERT_EQ(info["checksums"].size(), 4U);
  // Zero counts as not set, so a block must not produce it as a checksum word.
  for (const auto& word : info["checksums"]) EXPECT_NE(word, 0) << "checksum words set in start";
}

std::vector<TraceResult> traceThroughSfhost(const std::string& block,
                                            const std::vector<TraceCall>& calls) {
  std::string lines;
  for (const TraceCall& call : calls) {
    lines +=
        "{\"t\": \"" + formatHexBits(call.t) + "\", \"major\": " + (call.major ? "true" : "false");
    if (!call.inputs.empty()) lines += ", \"inputs\": " + inputsJson(call.inputs);
    lines += "}\n";
  }
  const ProcessResult result = runSfhost({"trace", "--hex", block}, lines);
  EXPECT_EQ(result.exitCode, 0) << block << ": " << result.err;

  std::vector<TraceResult> results;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    // Surplus lines have no call to compare with; they are still stored, so that the count check
    // after the loop reports them.
    if (results.size() < calls.size()) {
      EXPECT_BITS_EQ(calls[results.size()].t, readHexNumber(j["t"]))
          << "time of result line " << results.size() + 1;
    }
    TraceResult r;
    for (const auto& port : j["outputs"]) {
      r.outputs.emplace_back();
      for (const auto& x : port) r.outputs.back().push_back(readHexNumber(x));
    }
    // Without a "zc" key the crossings stay empty.
    if (j.contains("zc")) {
      for (const auto& x : j["zc"]) r.zeroCrossings.push_back(readHexNumber(x));
    }
    results.push_back(std::move(r));
  }
  EXPECT_EQ(results.size(), calls.size()) << block << ": one result line per call";
  // Callers may index results by call even after a failure. With 3 calls and 2 lines the third
  // result has no ports, which a later port count check reports.
  results.resize(calls.size());
  return results;
}

std::vector<PortValues> outputsOfMajorCalls(const std::string& block,
                                            const std::vector<PortValues>& inputSets) {
  std::vector<TraceCall> calls;
  for (size_t i = 0; i < inputSets.size(); ++i) {
    calls.push_back({static_cast<double>(i), true, inputSets[i]});
  }
  std::vector<PortValues> outputs;
  // The temporary vector lives until the loop ends, so its outputs can be moved out instead of
  // copied.
  for (TraceResult& r : traceThroughSfhost(block, calls)) outputs.push_back(std::move(r.outputs));
  return outputs;
}

void expectPortsBitsEq(const PortValues& expected, const PortValues& actual,
                       const std::string& what) {
  // Port counts and widths are checked fatally before the elements are indexed.
  ASSERT_EQ(actual.size(), expected.size()) << what << ": port count";
  for (size_t p = 0; p < expected.size(); ++p) {
    ASSERT_EQ(actual[p].size(), expected[p].size()) << what << ": width of output " << p;
    for (size_t e = 0; e < expected[p].size(); ++e) {
      // A NaN on one side only falls through to the bit comparison and fails there, as does 0.0
      // against -0.0.
      if (std::isnan(expected[p][e]) && std::isnan(actual[p][e])) continue;
      EXPECT_BITS_EQ(expected[p][e], actual[p][e])
          << " in " << what << ", output " << p << " element " << e;
    }
  }
}

namespace mathlib {
namespace {
// The pointers themselves are volatile, so each call has to load its target again. Without that
// the compiler could see the initialiser and fold a call with a constant argument.
double (*volatile sinFn)(double) = ::sin;
double (*volatile cosFn)(double) = ::cos;
double (*volatile atanFn)(double) = ::atan;
double (*volatile sqrtFn)(double) = ::sqrt;
double (*volatile powFn)(double, double) = ::pow;
}  // namespace
double sin(double x) { return sinFn(x); }
double cos(double x) { return cosFn(x); }
double atan(double x) { return atanFn(x); }
double sqrt(double x) { return sqrtFn(x); }
double pow(double x, double y) { return powFn(x, y); }
}  // namespace mathlib

void expectStatedValues(const PortValues& stated, const PortValues& actual,
                        const std::string& what) {
  ASSERT_EQ(actual.size(), stated.size()) << what << ": port count";
  for (size_t p = 0; p < stated.size(); ++p) {
    ASSERT_EQ(actual[p].size(), stated[p].size()) << what << ": width of output " << p;
    for (size_t e = 0; e < stated[p].size(); ++e) {
      // NaN compares unequal even to itself, so EXPECT_EQ could not accept an expected one.
      if (std::isnan(stated[p][e])) {
        EXPECT_TRUE(std::isnan(actual[p][e])) << what << ", output " << p << ": " << actual[p][e];
      } else {
        // Exact equality without tolerance: the stated value must be the very double the block
        // gives, apart from the sign of a zero.
        EXPECT_EQ(stated[p][e], actual[p][e]) << what << ", output " << p << " element " << e;
      }
    }
  }
}

}  // namespace aeroloads::testing
