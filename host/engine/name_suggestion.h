// The "did you mean" of an unknown name: the closest of the valid names by edit distance.
#pragma once

#include <string>
#include <vector>

namespace aeroloads {

/// "; did you mean \"force\"?" for the valid name closest to `name` (case ignored, at most a
/// third of its letters changed, and at least one, but never all of them), else "".
std::string didYouMean(const std::string& name, const std::vector<std::string>& valid);

/// The valid names as "a, b, c".
std::string listOf(const std::vector<std::string>& valid);

}  // namespace aeroloads
