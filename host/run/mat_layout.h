// The layout of a level-5 MAT signal file checked before the MAT library reads it: the library
// takes every declared size (of elements, names, dimensions) at its word and allocates for it, so
// a corrupt or hostile file of a few hundred bytes could make it ask for gigabytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace aeroloads {

/// Checks that the first `size` bytes of `file` are a level-5 MAT file whose variables are all
/// real double matrices with every declared size inside the file (inside the inflated stream, for
/// a compressed variable). Reads the tags where they are, never the whole file: what it holds is
/// one compressed variable, inflated, at a time. Returns an empty string if so, else what is
/// wrong ("variable 2: its name runs past the end of its element").
std::string checkMatLayout(std::FILE* file, std::uint64_t size);

}  // namespace aeroloads
