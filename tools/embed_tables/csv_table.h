// A coefficient table read from its CSV data file and checked: breakpoint axes named in the
// header row, one row per element in storage order, dimension 0 varying fastest.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace aeroloads {

struct TableAxis {
  std::string name;
  std::vector<double> breakpoints;
};

struct Table {
  std::string name;             // the file stem, the table's code name
  std::vector<TableAxis> axes;  // dimension 0 first
  std::vector<double> values;   // storage order
};

/// Reads and checks one table. On bad data returns nothing and sets `error` to a message that
/// names the table, the axis (or the value column) and the index.
std::optional<Table> readTable(const std::string& path, std::string& error);

}  // namespace aeroloads
