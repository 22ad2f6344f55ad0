// Played-back configuration values to configuration slots.
#include "configuration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Configuration, PlayedValuesTruncateAndAllButOneAndTwoMeanConfigurationThree) {
  const struct {
    double played;
    // Truncation decides the near misses: 1.9999 becomes 1, slot 0, but 0.999 becomes 0, slot 2.
    int slot;
  } cases[] = {
      {1.0, 0},  {1.9999, 0}, {2.0, 1},          {2.5, 1},  {3.0, 2},   {0.0, 2},      {-0.5, 2},
      {-1.0, 2}, {0.999, 2},  {std::nan(""), 2}, {1e12, 2}, {-1e12, 2}, {INFINITY, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configurationSlot(configurationNumber(c.played)), c.slot) << c.played;
  }
  // Slots cannot show the rounding direction, since -1 and -2 both give slot 2, so the number is
  // checked itself.
  EXPECT_EQ(configurationNumber(-1.5), -1) << "truncation toward zero";
}

}  // namespace
