// sfhost sizes: the command-line size query, one size entry per line.
#include <cstdio>

#include "block_instance.h"
#include "commands.h"

namespace aeroloads {

int runSizes(const SizesArgs& args, const std::filesystem::path& pluginDir) {
  const auto plugin = Plugin::load(findPlugin(args.block, pluginDir));
  // Size entries are whole numbers (counts, flags, unsigned words): printed as integers.
  for (double entry : querySizes(*plugin, args.params)) std::printf("%.17g\n", entry);
  return 0;
}

}  // namespace aeroloads
