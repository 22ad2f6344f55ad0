// The table embedder: the arrays it writes read back to the bits of the data file, with axes
// taken from the grid; and bad data files are refused with a message naming table, axis and
// index, and no header is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "embed_fixture_tables.h"
#include "exact_values.h"

namespace {

using aeroloads::testing::fromBits;

// The arrays under test are compiled in from the included fixture header, so a literal the
// compiler rejects breaks the build before any test runs.
TEST(EmbeddedTable, LiteralsReadBackToTheBitsOfTheDataFile) {
  // Order matters: element i is compared with roundTripValues[i]. 0.1 + 0.2 is
  // 0.30000000000000004, one bit pattern away from 0.3, so a writer that rounds to fewer than 17
  // significant digits fails here.
  const double expected[] = {
      -0.0,
      fromBits(0x0000000000000001),  // smallest subnormal
      std::numeric_limits<double>::max(),
      0.1 + 0.2,
      7.0,
      -2.0,
      1e22,
      0.1,
  };
  // ASSERT rather than EXPECT: a length mismatch ends the test before the loop can index past the
  // shorter array.
  ASSERT_EQ(std::size(roundTripValues), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Compares bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_BITS_EQ(expected[i], roundTripValues[i]) << " at element " << i;
  }
  // One breakpoint for each of the eight values, checked at compile time, which works only while
  // the axis array is constexpr.
  static_assert(std::size(roundTripValues_index) == 8);
}

TEST(EmbeddedTable, AxesComeFromTheGridWithDimensionZeroFastest) {
  // These lengths give 3 * 2 = 6 elements; the 3 is also the stride in the offset below.
  static_assert(std::size(twoAxisGrid_mach) == 3 && std::size(twoAxisGrid_angle_deg) == 2);
  EXPECT_EQ(twoAxisGrid_mach[1], 0.3);
  EXPECT_EQ(twoAxisGrid_angle_deg[1], 2.0);
  // element (i0, i1) at i0 + 3 * i1
  EXPECT_EQ(twoAxisGrid[2 + 3 * 1], -3.5);
}

// One refused input. The members point to string literals, which outlive the copies gtest makes.
// The text in what also becomes the directory hash and the test name, so it must be unique, even
// after punctuation and spaces turn into underscores.
struct BadTable {
  const char* what;
  const char* csv;
  const char* message;  // the whole line embed_tables writes after "embed_tables: badTable: "
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadTable.
// Failures then show the label instead of raw bytes.
void PrintTo(const BadTable& bad, std::ostream* out) { *out << bad.what; }

class RefusedTable : public ::testing::TestWithParam<BadTable> {};

TEST_P(RefusedTable, NamesTableAxisAndIndex) {
  const auto& bad = GetParam();
  // Hashing the label gives each case its own directory with a name of plain digits, so cases
  // running in parallel don't overwrite each other's files.
  const auto dir = std::filesystem::path(::testing::TempDir()) /
                   ("embed_tables_" + std::to_string(std::hash<std::string>{}(bad.what)));
  std::filesystem::create_directories(dir);
  // The stem badTable reappears in the expected message; rename both together.
  const auto csv = dir / "badTable.csv";
  const auto header = dir / "bad.h";
  const auto errors = dir / "stderr.txt";
  // The temporary stream closes at the end of the statement, so the data is on disk before the
  // program starts.
  std::ofstream(csv) << bad.csv;
  // Planting a header makes the final check prove removal, not merely that nothing was written.
  std::ofstream(header) << "// an older header that must not survive\n";

#if defined(_WIN32)
  // cmd.exe takes the whole line in one more pair of double quotes and drops that pair.
  const std::string command = "\"\"" + std::string(AEROLOADS_EMBED_TABLES_PROGRAM) + "\" \"" +
                              header.string() + "\" \"" + csv.string() + "\" 2>\"" +
                              errors.string() + "\"\"";
#else
  const std::string command = std::string(AEROLOADS_EMBED_TABLES_PROGRAM) + " '" + header.string() +
                              "' '" + csv.string() + "' 2>'" + errors.string() + "'";
#endif
  // The encoding of the status differs by platform (exit code 1 arrives as 256 on Linux), so it is
  // only compared with zero.
  const int status = std::system(command.c_str());
  std::stringstream message;
  message << std::ifstream(errors).rdbuf();

  EXPECT_NE(status, 0);
  // Matching all of stderr also fails on a second message or on a shell error, which a non-zero
  // status alone would let through.
  EXPECT_EQ(message.str(), "embed_tables: badTable: " + std::string(bad.message) + "\n");
  EXPECT_FALSE(std::filesystem::exists(header));
}

INSTANTIATE_TEST_SUITE_P(
    BadData, RefusedTable,
    ::testing::Values(
        BadTable{"repeated Mach breakpoint",
                 "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.3,0,1\n0.2,2,1\n0.3,2,1\n0.3,2,1\n",
                 "axis mach, index 2: breakpoint 0.3 is not greater than breakpoint 1 (0.3)"},
        BadTable{"decreasing last axis",
                 "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.2,4,1\n0.3,4,1\n0.2,2,1\n0.3,2,1\n",
                 "axis angle_deg, index 2: breakpoint 2 is not greater than breakpoint 1 (4)"},
        BadTable{"first breakpoint repeated at once", "mach,angle_deg,value\n0.2,0,1\n0.2,2,1\n",
                 "axis mach, index 1: breakpoint 0.2 is not greater than breakpoint 0 (0.2)"},
        BadTable{"rows out of order",
                 "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.4,0,1\n0.2,2,1\n0.4,2,1\n0.3,2,1\n",
                 "axis mach, element 4 (line 6): found 0.4, expected breakpoint 1 (0.3): "
                 "incomplete or out-of-order grid"},
        BadTable{"a row of the grid missing",
                 "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.4,0,1\n0.2,2,1\n0.4,2,1\n0.2,4,1\n"
                 "0.3,4,1\n0.4,4,1\n",
                 "axis mach, element 4 (line 6): found 0.4, expected breakpoint 1 (0.3): "
                 "incomplete or out-of-order grid"},
        BadTable{"last block short", "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.2,2,1\n",
                 "axis angle_deg, index 1: incomplete: 1 of 2 elements"},
        BadTable{"not-a-number value",
                 "# comment lines come first\nmach,angle_deg,value\n0.2,0,1\n0.3,0,nan\n"
                 "0.2,2,1\n0.3,2,1\n",
                 "value at mach index 1, angle_deg index 0 (element 1, line 4): 'nan' is not "
                 "finite"},
        BadTable{"overflowing value",
                 "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.2,2,1e999\n0.3,2,1\n",
                 "value at mach index 0, angle_deg index 1 (element 2, line 4): '1e999' is not "
                 "finite"},
        BadTable{"empty value field", "mach,angle_deg,value\n0.2,0,1\n0.3,0,1\n0.2,2,1\n0.3,2,\n",
                 "value at mach index 1, angle_deg index 1 (element 3, line 5): missing value"},
        BadTable{"value field left out", "mach,angle_deg,value\n0.2,0\n0.3,0,1\n0.2,2,1\n0.3,2,1\n",
                 "value at mach index 0, angle_deg index 0 (element 0, line 2): missing value"},
        BadTable{"axis field left out", "mach,angle_deg,value\n0.2,0,1\n0.3\n",
                 "axis angle_deg, element 1 (line 3): missing value"},
        BadTable{"infinite breakpoint", "time,value\n0,1\ninf,2\n",
                 "axis time, element 1 (line 3): 'inf' is not finite"},
        BadTable{"text for a number", "time,value\n0,1\n1,two\n",
                 "value at time index 1 (element 1, line 3): 'two' is not a number"},
        BadTable{"no value column", "mach,angle_deg\n0.2,0\n",
                 "header (line 1): expected the axis names followed by a column named value"}),
    [](const ::testing::TestParamInfo<BadTable>& info) {
      // gtest accepts only letters, digits and underscores here, so "not-a-number value" becomes
      // not_a_number_value.
      std::string name;
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

}  // namespace
