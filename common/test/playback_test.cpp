// Time-table playback on the schedule data set: the hold and linear rules at the edges of the
// table and at the configuration changes, with the remembered interval left alone where the
// rules say so, and the walk back down after a later evaluation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "exact_values.h"
#include "playback.h"
#include "schedule_data.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kUntouched = 123;  // a remembered interval that no search would leave

TimeTable bound(const double* run, int32_t& previousIndex) {
  TimeTable table{};
  bindTimeTable(&table, previousIndex, run);
  return table;
}

TEST(BindTimeTable, PointsAtTimesAndFollowingValuesAndStartsAtZero) {
  int32_t previousIndex = kUntouched;
  TimeTable table{nullptr, nullptr, &previousIndex};
  bindTimeTable(&table, previousIndex, referencePointPlayback);
  EXPECT_EQ(referencePointPlayback, table.timePoints);
  EXPECT_EQ(referencePointSchedule, table.valuePoints);
  EXPECT_EQ(&previousIndex, table.spare) << "the spare element is not touched";
  EXPECT_EQ(0, previousIndex);
}

struct HoldCase {
  const char* name;
  double t;
  double expected;
  int32_t indexAfter;  // kUntouched: the rule must leave the remembered interval alone
};

class HoldPlayback : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldPlayback, OnConfigurationSchedule) {
  const HoldCase& c = GetParam();
  int32_t previousIndex = 0;
  const TimeTable table = bound(configurationPlayback, previousIndex);
  previousIndex = kUntouched;
  EXPECT_BITS_EQ(c.expected, holdPlayback(&table, previousIndex, c.t));
  EXPECT_EQ(c.indexAfter, previousIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldPlayback,
    ::testing::Values(HoldCase{"BeforeFirstTimeGivesZero", -0.1, 0.0, kUntouched},
                      HoldCase{"AtFirstTime", 0.0, 1.0, 0},
                      HoldCase{"JustBeforeFirstChange", 69.215, 1.0, 191},
                      HoldCase{"AtFirstChange", 69.22, 2.0, 192},
                      HoldCase{"JustBeforeSecondChange", std::nextafter(133.77999999999997, 0.0),
                               2.0, 370},
                      HoldCase{"AtSecondChange", 133.77999999999997, 3.0, 371},
                      HoldCase{"AfterSecondChange", 133.78, 3.0, 371},
                      HoldCase{"AtLastTimeHolds", 187.48999999999998, 3.0, kUntouched},
                      HoldCase{"AfterLastTimeHolds", 1000.0, 3.0, kUntouched},
                      HoldCase{"NaNGivesValueOfRememberedInterval", kNaN, 1.0, kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });

// An instance played beside a leader on the same data gives, from every remembered interval, the
// value and the remembered interval that its own holdPlayback gives; on other data, and at a NaN
// time, it is its own holdPlayback. followsLeader says which: where it follows, the instance's own
// value is the leader's, and it is left remembering what its own playback would leave.
TEST(HoldPlaybackBeside, GivesWhatItsOwnPlaybackGivesFromAnyRememberedInterval) {
  int32_t unused = 0;
  const TimeTable leader = bound(configurationPlayback, unused);
  const TimeTable same = bound(configurationPlayback, unused);
  const TimeTable other = bound(referencePointPlayback, unused);
  for (double t :
       {-0.1, 0.0, 5.0, 69.215, 69.22, 100.0, 133.78, 187.0, 187.48999999999998, 1000.0, kNaN}) {
    for (int32_t leaderStart : {0, 191, 400}) {
      for (int32_t start : {0, 191, 192, 516}) {
        for (const TimeTable* table : {&same, &other}) {
          SCOPED_TRACE(::testing::Message()
                       << "t " << t << ", leader from " << leaderStart << ", instance from "
                       << start << (table == &same ? "" : ", other data"));
          int32_t leaderIndex = leaderStart;
          holdPlayback(&leader, leaderIndex, t);
          int32_t ownIndex = start;
          const double own = holdPlayback(table, ownIndex, t);
          int32_t besideIndex = start;
          EXPECT_BITS_EQ(own, holdPlaybackBeside(table, besideIndex, t, &leader, leaderIndex));
          EXPECT_EQ(ownIndex, besideIndex);

          int32_t followingIndex = start;
          const bool follows = followsLeader(table, followingIndex, t, &leader, leaderIndex);
          EXPECT_EQ(follows, table == &same && !std::isnan(t));
          if (follows) {
            int32_t leaderAgain = leaderIndex;
            EXPECT_BITS_EQ(own, holdPlayback(&leader, leaderAgain, t));
            EXPECT_EQ(ownIndex, followingIndex);
          } else {
            EXPECT_EQ(start, followingIndex) << "an instance that does not follow is untouched";
          }
        }
      }
    }
  }
}

TEST(LinearPlayback, BeforeFirstTimeExtendsEqualFirstValuesExactly) {
  int32_t previousIndex = 0;
  const TimeTable table = bound(referencePointPlayback, previousIndex);
  previousIndex = kUntouched;
  EXPECT_BITS_EQ(9.852, linearPlayback(&table, previousIndex, -5.0));
  EXPECT_EQ(0, previousIndex);
}

TEST(LinearPlayback, AcrossFirstChangeIsTheMidpointOfItsEnds) {
  int32_t previousIndex = 0;
  const TimeTable table = bound(referencePointPlayback, previousIndex);
  // 69.21, 69.215 and 69.22 are not binary numbers, so the weight is 0.5 only to about 1e-13.
  EXPECT_NEAR((7.344 + 5.6715) / 2.0, linearPlayback(&table, previousIndex, 69.215), 1e-11);
  EXPECT_EQ(191, previousIndex);
}

TEST(LinearPlayback, FromLastTimeOnHoldsLastValueAndLeavesIndex) {
  int32_t previousIndex = 0;
  const TimeTable table = bound(referencePointPlayback, previousIndex);
  for (double t : {187.48999999999998, 200.0}) {
    previousIndex = kUntouched;
    EXPECT_BITS_EQ(1.6044, linearPlayback(&table, previousIndex, t));
    EXPECT_EQ(kUntouched, previousIndex);
  }
}

TEST(LinearPlayback, AtStoredTimeGivesStoredValue) {
  int32_t previousIndex = 0;
  const TimeTable table = bound(referencePointPlayback, previousIndex);
  for (int i : {3, 100, 259, 372}) {
    EXPECT_BITS_EQ(referencePointSchedule[i],
                   linearPlayback(&table, previousIndex, scheduleTimes[i]));
    EXPECT_EQ(i, previousIndex);
  }
}

TEST(LinearPlayback, NaNKeepsIndexAndGivesNaN) {
  int32_t previousIndex = 0;
  const TimeTable table = bound(referencePointPlayback, previousIndex);
  previousIndex = 300;
  EXPECT_TRUE(std::isnan(linearPlayback(&table, previousIndex, kNaN)));
  EXPECT_EQ(300, previousIndex);
}

TEST(Playback, BothRulesWalkDownAfterALaterEvaluation) {
  // T[28] <= 10.0 < T[29]: the search walks down from the interval found at 150.0.
  ASSERT_LE(scheduleTimes[28], 10.0);
  ASSERT_LT(10.0, scheduleTimes[29]);
  int32_t holdIndex = 0;
  int32_t linearIndex = 0;
  const TimeTable configuration = bound(configurationPlayback, holdIndex);
  const TimeTable reference = bound(referencePointPlayback, linearIndex);
  holdPlayback(&configuration, holdIndex, 150.0);
  linearPlayback(&reference, linearIndex, 150.0);
  ASSERT_GT(holdIndex, 371);
  ASSERT_EQ(holdIndex, linearIndex);

  EXPECT_BITS_EQ(1.0, holdPlayback(&configuration, holdIndex, 10.0));
  EXPECT_EQ(28, holdIndex);
  const double value = linearPlayback(&reference, linearIndex, 10.0);
  EXPECT_EQ(28, linearIndex);
  EXPECT_LT(referencePointSchedule[29], value);
  EXPECT_GT(referencePointSchedule[28], value);
}

// Equal consecutive times do not occur in the schedule data set; the rules still answer them.
// Times 0, 0, 1, 2, ... (the first two equal) and again 10, 10 at indices 11 and 12.
struct EqualTimesFixture {
  std::array<double, 2 * kTimeTablePoints> run{};
  EqualTimesFixture() {
    for (int i = 0; i < kTimeTablePoints; ++i) {
      run[i] = i == 0 ? 0.0 : (i <= 11 ? i - 1.0 : i - 2.0);
      run[kTimeTablePoints + i] = 100.0 + i;  // every value distinct
    }
  }
};

struct EqualTimesCase {
  const char* name;
  double t;
  int32_t startIndex;
  double expected;
};

class LinearPlaybackEqualTimes : public ::testing::TestWithParam<EqualTimesCase> {};

TEST_P(LinearPlaybackEqualTimes, TakeLeftBelowAndRightAtThem) {
  const EqualTimesCase& c = GetParam();
  EqualTimesFixture fixture;
  int32_t previousIndex = 0;
  const TimeTable table = bound(fixture.run.data(), previousIndex);
  previousIndex = c.startIndex;
  EXPECT_BITS_EQ(c.expected, linearPlayback(&table, previousIndex, c.t));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinearPlaybackEqualTimes,
    ::testing::Values(EqualTimesCase{"BelowFirstPairTakesLeft", -1.0, 5, 100.0},
                      EqualTimesCase{"AtFirstPairTakesRight", 0.0, 5, 101.0},
                      // Walked into from either side, an interior pair is passed by the search:
                      // at their time the value is the right one of the pair.
                      EqualTimesCase{"AtInteriorPairFromBelow", 10.0, 0, 112.0},
                      EqualTimesCase{"AtInteriorPairFromAbove", 10.0, 40, 112.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HoldPlaybackEqualTimes, AtThePairTakesTheLaterValue) {
  EqualTimesFixture fixture;
  int32_t previousIndex = 0;
  const TimeTable table = bound(fixture.run.data(), previousIndex);
  EXPECT_BITS_EQ(101.0, holdPlayback(&table, previousIndex, 0.0));
  previousIndex = 40;
  EXPECT_BITS_EQ(112.0, holdPlayback(&table, previousIndex, 10.0));
  EXPECT_EQ(12, previousIndex);
}

}  // namespace
