/*
 * Gives tests two ways to exercise a plug-in: in process, by loading a built file and stepping a
 * BlockInstance, and out of process, by running sfhost with its standard streams on files.
 * runSfhost makes a fresh temporary directory, writes the input, runs the program through
 * runRedirected on Windows or the shell elsewhere, and waits for it to end. Only then does it read
 * both outputs and remove the directory. The one piece of shared state is the counter behind the
 * temporary names.
 */
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host_error.h"

namespace aeroloads::testing {

std::string pluginDirectory() { return AEROLOADS_BUILD_PLUGIN_DIR; }
std::string sfhostProgram() { return AEROLOADS_SFHOST_PROGRAM; }

std::shared_ptr<const Plugin> loadBuiltPlugin(const std::string& name) {
  return Plugin::load(std::filesystem::path(pluginDirectory()) / (name + pluginExtension()));
}

std::unique_ptr<BlockInstance> startedBlock(const std::string& name, InstanceOptions options) {
  return startBlock(loadBuiltPlugin(name), options);
}

void hostCall(BlockInstance& block, double t, bool major,
              const std::vector<std::vector<double>>& inputs) {
  // Empty `inputs` leaves the block's current input values in place. A failed ASSERT returns from
  // this function only, so the calling test runs on.
  if (!inputs.empty()) {
    ASSERT_EQ(static_cast<int>(inputs.size()), block.numInputs());
    for (int p = 0; p < block.numInputs(); ++p) {
      // std::copy does not check its destination, so the widths must agree first.
      ASSERT_EQ(inputs[p].size(), block.input(p).size()) << "input port " << p;
      std::copy(inputs[p].begin(), inputs[p].end(), block.input(p).begin());
    }
  }
  ASSERT_TRUE(block.step(t, major)) << block.errorStatus();
}

// The values are copied, so a later step does not change a result already taken.
std::vector<std::vector<double>> outputsOf(const BlockInstance& block) {
  std::vector<std::vector<double>> out;
  for (int p = 0; p < block.numOutputs(); ++p) {
    out.emplace_back(block.output(p).begin(), block.output(p).end());
  }
  return out;
}

namespace {
#if defined(_WIN32)
// One argument quoted so that the program's C runtime splits the command line back into it:
// backslashes are literal except before a double quote, where they and the quote are escaped.
std::wstring commandLineQuote(const std::wstring& arg) {
  // An empty argument has to be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character is known. One backslash before a quote
    // becomes three and the quote; before a letter it stays one.
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q.push_back(c);
  }
  // The closing quote follows these, so they are doubled to keep it from being escaped.
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// Windows has no shell to redirect for us: the program runs with its standard streams on the
// three files. Returns its exit code, or -1 if it could not be started.
int runRedirected(const std::vector<std::string>& argv, const std::filesystem::path& in,
                  const std::filesystem::path& out, const std::filesystem::path& err) {
  // The child can use the three file handles only if they are inheritable and CreateProcessW is
  // told to pass them on; both are needed.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto open = [&](const std::filesystem::path& p, bool write) {
    return CreateFileW(p.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &inheritable, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles set below would be ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open(in, false);
  startup.hStdOutput = open(out, true);
  startup.hStdError = open(err, true);
  std::wstring commandLine;
  for (const auto& a : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += commandLineQuote(std::filesystem::path(a).wstring());
  }
  PROCESS_INFORMATION process{};
  // The && chain skips CreateProcessW if a file did not open. The command line goes in as a
  // writable buffer because the call may modify it.
  const bool started = startup.hStdInput != INVALID_HANDLE_VALUE &&
                       startup.hStdOutput != INVALID_HANDLE_VALUE &&
                       startup.hStdError != INVALID_HANDLE_VALUE &&
                       CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // The child holds its own inherited handles, so these can be closed at once, whether or not it
  // started.
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!started) return -1;
  // Before the process ends its exit code reads as "still active" and its output files may be
  // incomplete.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

unsigned long processId() { return GetCurrentProcessId(); }
#else
unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

// Within single quotes the shell leaves all but the single quote alone, so that one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}
#endif
// A file that cannot be opened reads as an empty string, with no error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

std::filesystem::path uniqueTemporaryPath(const std::string& stem) {
  // The process id separates test programs running side by side, and the atomic counter separates
  // calls and threads within one. Only a name is made; nothing is created.
  static std::atomic<unsigned long> counter{0};
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(processId()) + "-" + std::to_string(counter++));
}

ProcessResult runSfhost(const std::vector<std::string>& args, const std::string& input) {
  const auto dir = uniqueTemporaryPath("sfhost-test");
  // The directory must exist before the input file is opened in it. The stream in the next
  // statement is a temporary, so it is closed and flushed before the program starts.
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "in") << input; }
#if defined(_WIN32)
  std::vector<std::string> argv{sfhostProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  const int exitCode = runRedirected(argv, dir / "in", dir / "out", dir / "err");
#else
  std::string command = shellQuote(sfhostProgram());
  for (const auto& a : args) command += " " + shellQuote(a);
  command += " <" + shellQuote((dir / "in").string()) + " >" + shellQuote((dir / "out").string()) +
             " 2>" + shellQuote((dir / "err").string());
  const int status = std::system(command.c_str());
  // std::system returns a wait status, from which the exit code has to be unpacked; anything but a
  // normal exit becomes -1.
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  // Both outputs are read into strings here, before the directory is removed.
  ProcessResult result{exitCode, readFile(dir / "out"), readFile(dir / "err")};
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace aeroloads::testing
