// Writes checked tables as a C++ header of constexpr arrays.
#pragma once

#include <ostream>
#include <vector>

#include "csv_table.h"

namespace aeroloads {

/// The shortest decimal that reads back to the same bits, always a floating-point literal.
std::string doubleLiteral(double value);

/// For each table NAME: `inline constexpr double NAME[count]` and one `NAME_<axis>[n]` per axis.
void writeHeader(std::ostream& out, const std::vector<Table>& tables);

}  // namespace aeroloads
