// The parameters a scenario gives a library block ("parameters": {...}), checked against the
// block's declared list: an unknown key is refused, a missing one takes its default, and each
// value is read as the type the block asks for. Every message names the key path
// ("instances.relief.parameters.width: expected a whole number from 1 to 100000").
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_block.h"

namespace aeroloads {

class LibraryParameters {
 public:
  /// Throws InputError for a `given` that is not an object (or null), an unknown key or a
  /// parameter without default that is missing.
  LibraryParameters(const LibraryBlockInfo& info, const nlohmann::json& given, std::string path);

  /// The value given, or the declared default.
  const nlohmann::json& value(const std::string& key) const;
  /// Whether the scenario gave the parameter itself.
  bool given(const std::string& key) const;

  double number(const std::string& key) const;
  /// A whole number from `low` to `high`.
  int count(const std::string& key, int low, int high) const;
  std::string text(const std::string& key) const;
  /// One number for every element, or an array of exactly `width` numbers.
  std::vector<double> numbers(const std::string& key, int width) const;
  /// An array of exactly `n` whole numbers, each `low` to `high`.
  std::vector<int> counts(const std::string& key, size_t n, int low, int high) const;
  /// A unit symbol as ports carry it ("N", "m2", "1"): printable, no quote or comma.
  std::string unit(const std::string& key) const;
  /// An array of exactly `n` unit symbols.
  std::vector<std::string> units(const std::string& key, size_t n) const;
  /// A port name: lowerCamelCase letters and digits, not of the form yN (a port number).
  std::string portName(const std::string& key) const;

  /// The entry `name` of the object parameter `key` (the profile "calm" of the wind's
  /// "profiles") read as parameters of its own, declared by `shape`, which must outlive them; its
  /// messages name "PATH.parameters.profiles.calm.ENTRY".
  LibraryParameters nested(const LibraryBlockInfo& shape, const std::string& key,
                           const std::string& name) const;

  /// "PATH.parameters.KEY"
  std::string pathOf(const std::string& key) const;
  [[noreturn]] void fail(const std::string& key, const std::string& message) const;

 private:
  struct Prefix {};
  LibraryParameters(const LibraryBlockInfo& info, const nlohmann::json& given, std::string prefix,
                    Prefix);

  const LibraryBlockInfo& info_;
  nlohmann::json values_;  // every declared parameter: given, or its default
  nlohmann::json given_;
  std::string prefix_;  // "PATH.parameters"
};

/// Makes one library block from its checked parameters.
using LibraryBlockFactory = std::unique_ptr<LibraryBlock> (*)(const LibraryParameters&);

}  // namespace aeroloads
