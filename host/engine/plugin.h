// Loading a plug-in: open the shared library, find its mexFunction, name it after its file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace aeroloads {

class Plugin {
 public:
  /// Opens the plug-in file; throws InputError if it is missing, HostError if it does not load
  /// or has no mexFunction.
  static std::shared_ptr<const Plugin> load(const std::filesystem::path& file);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  /// The S-function name the host gives the block: its file name without extension.
  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  MexFunction mexFunction() const { return mexFunction_; }

 private:
  Plugin() = default;
  std::filesystem::path file_;
  std::string name_;
  void* handle_ = nullptr;
  MexFunction mexFunction_ = nullptr;
};

/// The file name extension of plug-ins on this platform (".so" or ".dll").
std::string pluginExtension();

/// Finds BLOCK: a path to a plug-in file (it has a directory part or an extension) or a block
/// name, looked up in `pluginDir` (if not empty), then in the directories of the colon-separated
/// AEROLOADS_PLUGIN_PATH, then in the host's own plug-in directory (the installed one where
/// setInstalledPluginDirectory gave it, else the build's). Throws InputError naming the places
/// searched, the closest block name found there ("did you mean") and every one found.
std::filesystem::path findPlugin(const std::string& block, const std::filesystem::path& pluginDir);

/// An installed host (sfhost, the Python package) searches its installed plug-ins last instead of
/// the plug-in directory of the build it came from.
void setInstalledPluginDirectory(const std::filesystem::path& dir);

/// The directories findPlugin searches for a block name, in order, each once (a directory given
/// twice, under any spelling, where it first appears).
std::vector<std::filesystem::path> pluginSearchPath(const std::filesystem::path& pluginDir);

}  // namespace aeroloads
