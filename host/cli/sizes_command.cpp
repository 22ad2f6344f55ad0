// sfhost sizes: the command-line size query, one size entry per line.
#include <cstdio>

#include "block_instance.h"
#include "commands.h"
#include "number_text.h"

namespace aeroloads {

int runSizes(const SizesArgs& args, const std::filesystem::path& pluginDir) {
  const auto plugin = Plugin::load(findPlugin(args.block, pluginDir));
  for (double entry : querySizes(*plugin, args.params)) {
    std::printf("%s\n", formatDecimal(entry).c_str());
  }
  return 0;
}

}  // namespace aeroloads
