// The blocks that scale by a gain of -1.0 (finmix_sf and gimbal_sf): they multiply by the gain,
// so a NaN keeps its sign through it, where a negation would flip it. inf * 0.0 is the
// invalid-operation NaN of the arithmetic (sign bit set on x86 SSE): fed one, the gain's output
// carries exactly its bits.
#include <gtest/gtest.h>

#include <limits>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct GainCase {
  const char* block;
  PortValues inputs;
  int infiniteOutput;           // an output that is +inf for these inputs
  std::vector<int> nanOutputs;  // outputs that carry the invalid-operation NaN
};

TEST(GainBlocks, TheGainMultipliesSoANaNKeepsItsSign) {
  const GainCase cases[] = {
      // The infinite factor on zero fins 1 and 3 makes the 1-3 pair NaN: output 1 is the pair
      // times its arm, output 0 the pair through the gain. Fins 2 and 4 give +inf in output 2.
      {"finmix_sf", {{1.0}, {0.0, 1.0, 0.0, 1.0}, {1.0}, {kInf}, {1.0}}, 2, {1, 0}},
      // Infinite thrust on a zero x-y pair: moment z takes the NaN through the gain.
      {"gimbal_sf",
       {{kInf}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0, 0.0}, {0.0, 0.0}},
       0,
       {5}},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.block);
    const auto out = outputsOfMajorCalls(c.block, {c.inputs});
    ASSERT_EQ(out.size(), 1U);
    ASSERT_EQ(out[0][c.infiniteOutput][0], kInf);
    const double invalidNaN = out[0][c.infiniteOutput][0] * 0.0;  // the same operation
    for (int port : c.nanOutputs) EXPECT_BITS_EQ(invalidNaN, out[0][port][0]) << "output " << port;
  }
}

}  // namespace
}  // namespace aeroloads::testing
