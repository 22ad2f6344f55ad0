// Scenario fixtures for the tests: a fresh directory per test with the scenario and signal files
// written into it, sfhost run on it, and the result files read back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing.h"

namespace aeroloads::testing {

class ScenarioFiles {
 public:
  ScenarioFiles() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name) c = c == '/' ? '_' : c;  // parameterised tests have '/' in their names
    dir_ = std::filesystem::temp_directory_path() /
           ("aeroloads-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScenarioFiles() { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path results() const { return dir_ / "results"; }

  /// sfhost run on the scenario file of that name, into results().
  ProcessResult run(const std::string& scenario) const {
    return runSfhost(
        {"run", (dir_ / scenario).string(), "--output", results().string(), "--quiet"});
  }

  /// A CSV result file: the header's column names and the rows of numbers.
  struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    int column(const std::string& name) const {
      for (size_t c = 0; c < header.size(); ++c) {
        if (header[c] == name) return static_cast<int>(c);
      }
      ADD_FAILURE() << "no column " << name;
      return 0;
    }
  };
  Csv readCsv(const std::string& name) const { return readCsvFile(results() / name); }
  static Csv readCsvFile(const std::filesystem::path& file) {
    Csv csv;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream ss(line);
      std::string field;
      while (std::getline(ss, field, ',')) fields.push_back(field);
      if (csv.header.empty()) {
        csv.header = fields;
      } else {
        csv.rows.push_back(fields);
      }
    }
    return csv;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace aeroloads::testing
