// Every plug-in file in the build's plugins/ directory, whichever block it is: its dynamic symbol
// table exports mexFunction alone, it needs only our libmx and libmex and system libraries (and
// lumpload_sf our interpolation run-time library), no two plug-ins share a checksum word, every
// port is described, and no test hook is compiled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "block_checks.h"
#include "testing.h"

namespace aeroloads::testing {
namespace {

std::vector<std::filesystem::path> builtPlugins() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(pluginDirectory())) {
    if (entry.path().extension() == pluginExtension()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string tool(const char* configured, const char* fallback) {
  return configured[0] != '\0' ? configured : fallback;
}

// Standard output of a command; fails the test if it does not exit with 0.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

std::vector<std::string> definedDynamicSymbols(const std::filesystem::path& file) {
  std::istringstream table(commandOutput(tool(AEROLOADS_NM_PROGRAM, "nm") + " -D --defined-only '" +
                                         file.string() + "'"));
  std::vector<std::string> names;
  for (std::string line; std::getline(table, line);) {
    // "<value> <type> <name>"; absolute symbols (type A) name version nodes, not code or data.
    std::istringstream fields(line);
    std::string value, type, name;
    if (fields >> value >> type >> name && type != "A") names.push_back(name);
  }
  return names;
}

std::vector<std::string> neededLibraries(const std::filesystem::path& file) {
  std::istringstream dynamic(
      commandOutput(tool(AEROLOADS_READELF_PROGRAM, "readelf") + " -d '" + file.string() + "'"));
  const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[(.+)\])");
  std::vector<std::string> libraries;
  for (std::string line; std::getline(dynamic, line);) {
    std::smatch m;
    if (std::regex_search(line, m, needed)) libraries.push_back(m[1]);
  }
  return libraries;
}

bool isSystemLibrary(const std::string& name) {
  // The C and C++ run-times, the maths library, the loader, and the sanitizer run-times of the
  // sanitizer build.
  static const std::regex system(
      R"((libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|libasan|libubsan)\.so(\.\d+)*|ld-linux.*\.so(\.\d+)*)");
  return std::regex_match(name, system);
}

bool isInterpolationRuntime(const std::string& name) {
  static const std::regex interpolation(R"(lib\w*(dsp|interp)\w*\.so(\.\d+)*)", std::regex::icase);
  return std::regex_match(name, interpolation);
}

TEST(PluginFiles, EachExportsMexFunctionAlone) {
#if defined(_WIN32)
  GTEST_SKIP() << "ELF tables; windows_plugin_dll_tables reads the DLL tables with objdump";
#endif
  const auto files = builtPlugins();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    EXPECT_EQ(definedDynamicSymbols(file), std::vector<std::string>{"mexFunction"}) << file;
  }
}

TEST(PluginFiles, EachNeedsOurMatrixAndMexLibrariesAndNoOtherOfOurs) {
#if defined(_WIN32)
  GTEST_SKIP() << "ELF tables; windows_plugin_dll_tables reads the DLL tables with objdump";
#endif
  for (const auto& file : builtPlugins()) {
    SCOPED_TRACE(file.string());
    const auto libraries = neededLibraries(file);
    const std::set<std::string> names(libraries.begin(), libraries.end());
    EXPECT_TRUE(names.count("libmx.so")) << "the matrix library";
    EXPECT_TRUE(names.count("libmex.so")) << "the MEX library";
    const bool loadIntegration = file.stem() == "lumpload_sf";
    for (const auto& name : libraries) {
      const bool allowed = name == "libmx.so" || name == "libmex.so" || isSystemLibrary(name) ||
                           (loadIntegration && isInterpolationRuntime(name));
      EXPECT_TRUE(allowed) << "needs " << name;
    }
  }
}

TEST(PluginFiles, NoTwoPluginsShareAChecksumWord) {
  std::map<uint32_t, std::string> owner;
  for (const auto& file : builtPlugins()) {
    const auto block = startedBlock(file.stem().string());
    for (int i = 0; i < 4; ++i) {
      const uint32_t word = ssGetChecksumVal(&block->record(), i);
      EXPECT_NE(word, 0U) << file.stem() << " word " << i;
      const auto [it, fresh] = owner.emplace(word, file.stem().string());
      EXPECT_TRUE(fresh || it->second == file.stem().string())
          << file.stem() << " word " << i << " is also a word of " << it->second;
    }
  }
}

// Every port of every plug-in has a name, a unit and a meaning; names are unique among a block's
// outputs (and among its inputs), and element names unique within their port.
TEST(PluginFiles, EveryPortIsNamedWithUnitAndMeaning) {
  for (const auto& file : builtPlugins()) {
    const auto block = startedBlock(file.stem().string());
    for (const bool output : {true, false}) {
      const int ports = output ? block->numOutputs() : block->numInputs();
      std::set<std::string> names;
      for (int p = 0; p < ports; ++p) {
        SCOPED_TRACE(file.stem().string() + (output ? " output " : " input ") + std::to_string(p));
        const PortDescription* d =
            output ? block->outputDescription(p) : block->inputDescription(p);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->name, nullptr);
        ASSERT_NE(d->unit, nullptr);
        ASSERT_NE(d->meaning, nullptr);
        EXPECT_TRUE(std::regex_match(d->name, std::regex("[a-z][A-Za-z0-9]*"))) << d->name;
        EXPECT_STRNE(d->unit, "");
        EXPECT_STRNE(d->meaning, "");
        EXPECT_TRUE(names.insert(d->name).second) << d->name << " twice";
        if (d->elementNames == nullptr) continue;
        const int width =
            output ? block->record().outputs[p].width : block->record().inputs[p].width;
        std::set<std::string> elements;
        for (int e = 0; e < width; ++e) {
          EXPECT_TRUE(std::regex_match(d->elementNames[e], std::regex("[a-z][A-Za-z0-9]*")));
          EXPECT_TRUE(elements.insert(d->elementNames[e]).second) << d->elementNames[e];
        }
      }
    }
  }
}

// The host injects faults through its own operations in the record; a plug-in carries no code or
// text of a fault hook.
TEST(PluginFiles, NoFaultInjectionCodeIsCompiledIn) {
#if defined(_WIN32)
  GTEST_SKIP() << "reads the plug-in files with strings and nm";
#endif
  for (const auto& file : builtPlugins()) {
    SCOPED_TRACE(file.string());
    const std::string text = commandOutput("strings -a '" + file.string() + "'") +
                             commandOutput(tool(AEROLOADS_NM_PROGRAM, "nm") + " -C '" +
                                           file.string() + "' 2>/dev/null || true");
    for (const char* hook : {"fault", "Fault", "failAllocation", "allocationsMade", "failingSetter",
                             "AllocationRefused", "noDWorkCount", "refused a registration setter",
                             "provides no ssSetNumDWork"}) {
      EXPECT_EQ(text.find(hook), std::string::npos) << hook;
    }
  }
}

}  // namespace
}  // namespace aeroloads::testing
