// The nominal flight's logged values, bit for bit: `sfhost run` of the default scenario, and a
// digest of every logged value against the committed digests (data/nominal-flight.digest). The
// digests are of the values' bits, not of their text or of the header's names: a column is known
// by its place. One digest per signal (column) and one per logged time (row) locate a change: the
// first time whose row differs, and the signals whose columns differ. The digests are of the
// major steps: the rows before events (and at an output interval) are additions, and the column
// that tells the rows apart is left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "number_text.h"
#include "scenario_files.h"

namespace aeroloads::testing {
namespace {

// 64-bit FNV-1a over the bytes fed to it, least significant byte of a value first.
class Digest {
 public:
  void add(uint64_t word) {
    for (int i = 0; i < 8; ++i) addByte(static_cast<uint8_t>(word >> (8 * i)));
  }
  void add(const std::string& text) {
    for (char c : text) addByte(static_cast<uint8_t>(c));
    addByte(0);  // so that "ab","c" and "a","bc" differ
  }
  std::string hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 0; i < 16; ++i) text[15 - i] = digits[(hash_ >> (4 * i)) & 0xf];
    return text;
  }

 private:
  void addByte(uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001b3ULL; }
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream ss(line);
  for (std::string field; std::getline(ss, field, ',');) fields.push_back(field);
  return fields;
}

// A logged number as written (shortest round-trip decimal, "nan", "inf", "-inf"); false for text.
bool readNumber(const std::string& text, double& x) {
  char* end = nullptr;
  x = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

struct FlightDigests {
  std::vector<std::string> columnNames;  // for messages only
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::vector<double> times;  // of the rows, for messages
  std::string events;
};

// The digests of the result files: outputs.csv by column and by row of the major steps (the
// header lines before the first row of numbers name the columns), zero-crossings.csv as one.
FlightDigests digestsOf(const ScenarioFiles& files) {
  FlightDigests d;
  std::ifstream outputs(files.results() / "outputs.csv");
  std::vector<Digest> columns;
  size_t rowKind = std::string::npos;  // the column "row": 0 for a major step
  for (std::string line; std::getline(outputs, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto fields = fieldsOf(line);
    if (rowKind == std::string::npos) {
      for (size_t c = 0; c < fields.size(); ++c) rowKind = fields[c] == "row" ? c : rowKind;
    } else if (rowKind < fields.size()) {
      if (fields[rowKind] != "0") continue;
      fields.erase(fields.begin() + static_cast<long>(rowKind));
    }
    std::vector<uint64_t> bits(fields.size());
    bool numbers = true;
    for (size_t c = 0; c < fields.size() && numbers; ++c) {
      double x;
      numbers = readNumber(fields[c], x);
      bits[c] = bitsOf(x);
    }
    if (!numbers) {
      if (d.rows.empty()) d.columnNames = fields;
      EXPECT_TRUE(d.rows.empty()) << "a line of text among the rows: " << line.substr(0, 80);
      continue;
    }
    if (columns.empty()) columns.resize(fields.size());
    EXPECT_EQ(fields.size(), columns.size()) << "row " << d.rows.size() << " has another width";
    Digest row;
    for (size_t c = 0; c < bits.size() && c < columns.size(); ++c) {
      row.add(bits[c]);
      columns[c].add(bits[c]);
    }
    d.rows.push_back(row.hex());
    d.times.push_back(fromBits(bits[0]));
  }
  for (const Digest& c : columns) d.columns.push_back(c.hex());
  d.columnNames.resize(d.columns.size());

  std::ifstream events(files.results() / "zero-crossings.csv");
  Digest all;
  std::string line;
  std::getline(events, line);  // the header
  while (std::getline(events, line)) {
    for (const std::string& field : fieldsOf(line)) {
      double x;
      if (readNumber(field, x)) {
        all.add(bitsOf(x));
      } else {
        all.add(field);
      }
    }
  }
  d.events = all.hex();
  return d;
}

std::string digestText(const FlightDigests& d) {
  std::ostringstream text;
  text << "# The nominal flight's logged values (sfhost run of scenarios/nominal-flight.json):\n"
          "# 64-bit FNV-1a over the bits of each value of outputs.csv, one digest per column (the\n"
          "# name after it is for reading only) and one per row, and one over zero-crossings.csv.\n"
          "# Written by nominal_flight_digest_test; replace it only for an intended change.\n";
  text << "columns " << d.columns.size() << "\n";
  for (size_t c = 0; c < d.columns.size(); ++c) {
    text << "column " << d.columns[c] << " " << d.columnNames[c] << "\n";
  }
  text << "rows " << d.rows.size() << "\n";
  for (const std::string& r : d.rows) text << "row " << r << "\n";
  text << "events " << d.events << "\n";
  return text.str();
}

FlightDigests readDigestFile(const std::string& path) {
  FlightDigests d;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind, digest, name;
    fields >> kind >> digest;
    if (kind == "column") {
      std::getline(fields >> std::ws, name);
      d.columns.push_back(digest);
      d.columnNames.push_back(name);
    } else if (kind == "row") {
      d.rows.push_back(digest);
    } else if (kind == "events") {
      d.events = digest;
    }
  }
  return d;
}

TEST(NominalFlight, LoggedValuesMatchTheCommittedDigestsBitForBit) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows maths library rounds some results differently; scripts/windows-test "
                  "compares the Windows plug-ins with the Linux ones in ULP";
#endif
  ScenarioFiles files;
  const ProcessResult r = runSfhost({"run", "--output", files.results().string(), "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const FlightDigests actual = digestsOf(files);
  const FlightDigests expected = readDigestFile(AEROLOADS_NOMINAL_FLIGHT_DIGEST);

  const bool same = actual.columns == expected.columns && actual.rows == expected.rows &&
                    actual.events == expected.events;
  if (!same) {
    std::ofstream(AEROLOADS_NOMINAL_FLIGHT_DIGEST_NEW) << digestText(actual);
    ADD_FAILURE() << "the nominal flight changed; its digests are in "
                  << AEROLOADS_NOMINAL_FLIGHT_DIGEST_NEW
                  << ". Only for an intended change, copy that file over "
                  << AEROLOADS_NOMINAL_FLIGHT_DIGEST;
  }
  ASSERT_FALSE(expected.columns.empty()) << "no digests in " << AEROLOADS_NOMINAL_FLIGHT_DIGEST;
  EXPECT_EQ(actual.columns.size(), expected.columns.size()) << "logged signals";
  EXPECT_EQ(actual.rows.size(), expected.rows.size()) << "logged times";
  for (size_t row = 0; row < actual.rows.size() && row < expected.rows.size(); ++row) {
    if (actual.rows[row] == expected.rows[row]) continue;
    std::string differing;
    for (size_t c = 0; c < actual.columns.size() && c < expected.columns.size(); ++c) {
      if (actual.columns[c] != expected.columns[c]) differing += " " + actual.columnNames[c];
    }
    ADD_FAILURE() << "first difference at t = " << formatDecimal(actual.times[row]) << " s (row "
                  << row + 1 << "); signals that differ:" << differing;
    break;
  }
  EXPECT_EQ(actual.events, expected.events) << "zero-crossing events";
}

}  // namespace
}  // namespace aeroloads::testing
