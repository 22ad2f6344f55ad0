// embed_tables OUTPUT.h TABLE.csv...
//
// Checks every table data file and writes them all into one header of constexpr arrays. Any bad
// file: its message on stderr, no header written, exit 1. Bad usage: exit 2.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "csv_table.h"
#include "header_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_tables OUTPUT.h TABLE.csv...\n";
    return 2;
  }
  std::vector<aeroloads::Table> tables;
  bool failed = false;
  for (int i = 2; i < argc; ++i) {
    std::string error;
    auto table = aeroloads::readTable(argv[i], error);
    if (!table) {
      std::cerr << "embed_tables: " << error << "\n";
      failed = true;
      continue;
    }
    for (const auto& other : tables) {
      if (other.name == table->name) {
        std::cerr << "embed_tables: " << table->name << ": given twice\n";
        failed = true;
      }
    }
    tables.push_back(std::move(*table));
  }
  if (failed) {
    std::remove(argv[1]);  // never leave an older header standing in for refused data
    return 1;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  aeroloads::writeHeader(out, tables);
  out.close();
  if (!out) {
    std::cerr << "embed_tables: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
