// The layout of a level-5 MAT signal file checked before the MAT library reads it: the library
// takes every declared size (of elements, names, dimensions) at its word and allocates for it, so
// a corrupt or hostile file of a few hundred bytes could make it ask for gigabytes.
#pragma once

#include <string>
#include <string_view>

namespace aeroloads {

/// Checks that `bytes` are a level-5 MAT file whose variables are all real double matrices with
/// every declared size inside the file (inside the inflated stream, for a compressed variable).
/// Returns an empty string if so, else what is wrong ("variable 2: its name runs past the end
/// of its element").
std::string checkMatLayout(std::string_view bytes);

}  // namespace aeroloads
