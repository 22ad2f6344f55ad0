#include "plugin.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host_error.h"
#include "input_file.h"
#include "name_suggestion.h"
#include "plugin_image.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace aeroloads {

namespace {

/// The largest plug-in file read for its check; ours are well below 1 MiB.
constexpr std::uintmax_t kMaxPluginBytes = 64u << 20;

// AEROLOADS_PLUGIN_PATH separates directories as PATH does on the platform.
#if defined(_WIN32)
constexpr char kPathListSeparator = ';';
#else
constexpr char kPathListSeparator = ':';
#endif

void* openLibrary(const std::filesystem::path& file, std::string& error) {
#if defined(_WIN32)
  HMODULE handle = LoadLibraryW(file.wstring().c_str());
  if (handle == nullptr) error = "Windows error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(handle);
#else
  // RTLD_LOCAL: two plug-ins never see each other's symbols.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A later dl call may overwrite the text dlerror returns, so it is copied at once.
  if (handle == nullptr) error = dlerror();
  return handle;
#endif
}

void* findSymbol(void* handle, const char* symbol) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
#else
  return dlsym(handle, symbol);
#endif
}

void closeLibrary(void* handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

}  // namespace

std::string pluginExtension() {
#if defined(_WIN32)
  return ".dll";
#else
  return ".so";
#endif
}

std::shared_ptr<const Plugin> Plugin::load(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw InputError("no plug-in file " + file.string());
  }
  // The image is checked before it is loaded because loading already runs the library's
  // initialisers. An empty fault text means the check passed.
  const std::string image = readInputFile(file, "plug-in", kMaxPluginBytes);
  if (const std::string fault = checkPluginImage(image, nativeImageFormat()); !fault.empty()) {
    throw HostError("cannot load plug-in " + file.string() + ": " + fault);
  }
  std::string error;
  void* handle = openLibrary(file, error);
  if (handle == nullptr) throw HostError("cannot load plug-in " + file.string() + ": " + error);
  auto* entry = findSymbol(handle, "mexFunction");
  if (entry == nullptr) {
    // No Plugin owns the handle yet, so this path has to close it itself.
    closeLibrary(handle);
    throw HostError("plug-in " + file.string() + " has no mexFunction");
  }
  std::shared_ptr<Plugin> plugin(new Plugin);
  plugin->file_ = file;
  plugin->name_ = file.stem().string();
  plugin->handle_ = handle;
  plugin->mexFunction_ = reinterpret_cast<MexFunction>(entry);
  return plugin;
}

Plugin::~Plugin() {
  // Each BlockInstance shares ownership of its Plugin, so the library stays loaded while a block
  // still needs its code.
  if (handle_ != nullptr) closeLibrary(handle_);
}

namespace {
std::filesystem::path& installedPluginDir() {
  // A local static is built on first use, so it exists even if it is reached during static
  // initialisation.
  static std::filesystem::path dir;
  return dir;
}
}  // namespace

void setInstalledPluginDirectory(const std::filesystem::path& dir) { installedPluginDir() = dir; }

namespace {
/// One directory as the file system knows it, so that "build/plugins", "build/plugins/" and its
/// absolute path count once; a directory that does not exist keeps its spelling.
std::filesystem::path sameDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(dir, ec);
  return ec ? dir.lexically_normal() : canonical;
}

/// The block names of the plug-in files in `dir` (none where it cannot be read).
void addBlockNames(const std::filesystem::path& dir, std::set<std::string>& names) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& file = it->path();
    if (file.extension() == pluginExtension()) names.insert(file.stem().string());
  }
}
}  // namespace

std::vector<std::filesystem::path> pluginSearchPath(const std::filesystem::path& pluginDir) {
  std::vector<std::filesystem::path> candidates;
  if (!pluginDir.empty()) candidates.push_back(pluginDir);
  if (const char* path = std::getenv("AEROLOADS_PLUGIN_PATH")) {
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = std::min(list.find(kPathListSeparator, start), list.size());
      if (end > start) candidates.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  candidates.push_back(installedPluginDir().empty()
                           ? std::filesystem::path(AEROLOADS_BUILD_PLUGIN_DIR)
                           : installedPluginDir());
  // A directory named twice (the build's own given on the command line too) is searched once,
  // where it first appears.
  std::vector<std::filesystem::path> dirs;
  std::set<std::filesystem::path> seen;
  for (const auto& dir : candidates) {
    if (seen.insert(sameDirectory(dir)).second) dirs.push_back(dir);
  }
  return dirs;
}

std::filesystem::path findPlugin(const std::string& block, const std::filesystem::path& pluginDir) {
  const std::filesystem::path asPath(block);
  if (asPath.has_parent_path() || asPath.has_extension()) return asPath;
  std::string searched;
  std::set<std::string> available;
  for (const auto& dir : pluginSearchPath(pluginDir)) {
    const auto candidate = dir / (block + pluginExtension());
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    searched += "\n  " + dir.string();
    addBlockNames(dir, available);
  }
  const std::vector<std::string> names(available.begin(), available.end());
  std::string message = "no plug-in named " + block + " in" + searched;
  // didYouMean's "; did you mean ..." on a line of its own; a block name without its "_sf" is
  // further from the name than a slip of the keys, and as likely.
  const std::string close = available.count(block + "_sf") != 0
                                ? didYouMean(block + "_sf", {block + "_sf"})
                                : didYouMean(block, names);
  if (!close.empty()) message += "\n" + close.substr(2);
  message += names.empty() ? "\n(no plug-ins there)" : "\nplug-ins there: " + listOf(names);
  throw InputError(message);
}

}  // namespace aeroloads
