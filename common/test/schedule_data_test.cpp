// The schedule data set as compiled into the blocks: the schedule times with their event times at
// their places, the configuration by time, and the moment reference point with its fixed rows
// and the shape of each configuration's stretch.
#include <gtest/gtest.h>

#include "exact_values.h"
#include "schedule_data.h"

namespace {

// Pins the compiled schedule arrays, which share one index: entry i of the configuration and of
// the reference point belongs to scheduleTimes[i]. The tests first fix the time axis, as an even
// grid with event times merged in, then the values on it. Exact rows catch a changed bit, while
// the monotonic stretches and turning points catch a wrong shape between those rows.
TEST(ScheduleTimes, RunFromZeroToTheEndAndStrictlyIncrease) {
  EXPECT_BITS_EQ(0.0, scheduleTimes[0]);
  EXPECT_BITS_EQ(187.48999999999998, scheduleTimes[kTimeTablePoints - 1]);
  // Strict increase gives every interval a positive width and each time a single index.
  for (int i = 1; i < kTimeTablePoints; ++i) {
    EXPECT_LT(scheduleTimes[i - 1], scheduleTimes[i]) << "at index " << i;
  }
}

// An event inserted or lost would shift all later entries, so the index is checked together with
// the time.
TEST(ScheduleTimes, HoldTheEventTimesAtTheirIndices) {
  struct Event {
    int index;
    double time;
  };
  constexpr Event events[] = {{2, 0.54},
                              {24, 8.54},
                              {68, 24.43},
                              {146, 53.71},
                              {164, 60.0},
                              {177, 64.55},
                              {191, 69.21},
                              {192, 69.22},
                              {194, 69.76},
                              {216, 77.75999999999999},
                              {260, 93.65},
                              {339, 122.93},
                              {356, 129.22},
                              {370, 133.76999999999998},
                              {371, 133.77999999999997},
                              {373, 134.31999999999996},
                              {395, 142.31999999999996},
                              {439, 158.20999999999998}};
  for (const Event& e : events) EXPECT_BITS_EQ(e.time, scheduleTimes[e.index]) << e.index;
}

// Each merged event pushes later grid points up by one index. Index 100 has the events at 2, 24
// and 68 before it, so it holds grid point 97; index 516 has all 18 before it and holds 498.
TEST(ScheduleTimes, BetweenEventsFollowTheEvenGrid) {
  // Grid point k of the 499 even steps is (k * end) / 499; the rows below are grid points.
  struct GridRow {
    int index;
    int gridPoint;
  };
  for (GridRow row : {GridRow{1, 1}, GridRow{3, 2}, GridRow{100, 97}, GridRow{193, 185},
                      GridRow{259, 249}, GridRow{372, 357}, GridRow{516, 498}}) {
    // The product is formed before the division; another grouping can round differently and fail
    // the bit comparison.
    EXPECT_BITS_EQ((row.gridPoint * 187.48999999999998) / 499, scheduleTimes[row.index])
        << row.index;
  }
}

TEST(ConfigurationSchedule, IsOneTwoThreeOverItsIndexRanges) {
  for (int i = 0; i < kTimeTablePoints; ++i) {
    // Each change lies between two neighbouring entries: 69.21 s at index 191 is still
    // configuration 1, and 69.22 s at index 192 is already 2. Likewise 370 is the last entry of 2
    // and 371 the first of 3.
    const double expected = i <= 191 ? 1.0 : (i <= 370 ? 2.0 : 3.0);
    EXPECT_BITS_EQ(expected, configurationSchedule[i]) << "at index " << i;
  }
}

TEST(ReferencePointSchedule, HoldsEveryFixedRowToTheBit) {
  struct Row {
    int index;
    double time;
    double value;
  };
  // The rows include both sides of each change, such as 7.344 at index 191 and 5.6715 at 192, so a
  // value shifted by one index shows up here.
  constexpr Row rows[] = {{0, 0.0, 9.852},
                          {1, 0.3757314629258517, 9.852},
                          {2, 0.54, 9.852},
                          {3, 0.7514629258517034, 9.851830798728328},
                          {4, 1.1271943887775548, 9.850723707683212},
                          {100, 36.44595190380761, 8.942870970937937},
                          {191, 69.21, 7.344},
                          {192, 69.22, 5.6715},
                          {193, 69.51032064128255, 5.6715},
                          {194, 69.76, 5.6715},
                          {259, 93.55713426853707, 5.60496509279034},
                          {370, 133.76999999999998, 5.2345},
                          {371, 133.77999999999997, 1.6791},
                          {372, 134.13613226452904, 1.678450559622017},
                          {517, 187.48999999999998, 1.6044}};
  for (const Row& row : rows) {
    EXPECT_BITS_EQ(row.time, scheduleTimes[row.index]) << row.index;
    EXPECT_BITS_EQ(row.value, referencePointSchedule[row.index]) << row.index;
  }
}

// Stretches of indices over which the reference point never rises (falling) or never falls.
struct Stretch {
  const char* name;
  int first;
  // Inclusive, so neighbouring stretches of configuration 2 share their turning index, 222 or 260,
  // and no step between them goes unchecked.
  int last;
  bool falling;
};

class ReferencePointStretch : public ::testing::TestWithParam<Stretch> {};

TEST_P(ReferencePointStretch, IsMonotonic) {
  const Stretch& s = GetParam();
  // Starting at first + 1 keeps both compared entries inside the stretch: for first = 192 the jump
  // from 191 is not compared.
  for (int i = s.first + 1; i <= s.last; ++i) {
    if (s.falling) {
      // Equal neighbours pass, as the data has flat runs such as 9.852 at indices 0 to 2.
      EXPECT_LE(referencePointSchedule[i], referencePointSchedule[i - 1]) << "rises at " << i;
    } else {
      EXPECT_GE(referencePointSchedule[i], referencePointSchedule[i - 1]) << "falls at " << i;
    }
  }
}

// Configuration 2 turns near 79.7 s (index 222, 79.655 s) and at 93.65 s (index 260).
INSTANTIATE_TEST_SUITE_P(Cases, ReferencePointStretch,
                         ::testing::Values(Stretch{"Configuration1", 0, 191, true},
                                           Stretch{"Configuration2ToItsMinimum", 192, 222, true},
                                           Stretch{"Configuration2ToItsMaximum", 222, 260, false},
                                           Stretch{"Configuration2ToItsEnd", 260, 370, true},
                                           Stretch{"Configuration3", 371, 517, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReferencePointSchedule, Configuration2TurnsWhereDescribed) {
  // The tolerances match the rounded figures: 79.655 s lies within 0.1 of 79.7.
  EXPECT_NEAR(79.7, scheduleTimes[222], 0.1);
  EXPECT_NEAR(5.27, referencePointSchedule[222], 0.005);
  EXPECT_BITS_EQ(93.65, scheduleTimes[260]);
  EXPECT_NEAR(5.605, referencePointSchedule[260], 0.0005);
  // The turns are real: the neighbours lie on the far side.
  EXPECT_LT(referencePointSchedule[222], referencePointSchedule[221]);
  // Strict comparisons, because the stretch test would also accept a flat turn.
  EXPECT_LT(referencePointSchedule[222], referencePointSchedule[223]);
  EXPECT_GT(referencePointSchedule[260], referencePointSchedule[259]);
  EXPECT_GT(referencePointSchedule[260], referencePointSchedule[261]);
}

// Covers the two steps that lie in no stretch: 7.344 to 5.6715 and 5.2345 to 1.6791.
TEST(ReferencePointSchedule, JumpsDownAtEachConfigurationChange) {
  EXPECT_GT(referencePointSchedule[191], referencePointSchedule[192]);
  EXPECT_GT(referencePointSchedule[370], referencePointSchedule[371]);
}

}  // namespace
