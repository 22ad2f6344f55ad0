#include "name_suggestion.h"

#include <algorithm>
#include <cctype>

namespace aeroloads {

namespace {

bool sameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

/// Edit distance with insertions, deletions, substitutions and swaps of neighbouring letters
/// (the commonest typing slip), letters compared without case.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (sameLetter(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && sameLetter(a[i - 1], b[j - 2]) && sameLetter(a[i - 2], b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string didYouMean(const std::string& name, const std::vector<std::string>& valid) {
  // A third of the letters, at least one; but a name with every letter changed ("w" for "u")
  // is no slip of the keys.
  const size_t allowed = std::min(std::max<size_t>(1, name.size() / 3), name.size() - 1);
  const std::string* best = nullptr;
  size_t bestDistance = allowed + 1;
  for (const std::string& candidate : valid) {
    const size_t d = editDistance(name, candidate);
    if (d < bestDistance) {
      best = &candidate;
      bestDistance = d;
    }
  }
  return best != nullptr ? "; did you mean \"" + *best + "\"?" : "";
}

std::string listOf(const std::vector<std::string>& valid) {
  std::string list;
  for (const std::string& name : valid) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace aeroloads
