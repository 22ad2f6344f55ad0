// The scenario reader on any bytes: a checked scenario or an InputError, nothing else.
#include "fuzz_input.h"
#include "host_error.h"
#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace aeroloads;
  try {
    const Scenario scenario = parseScenario(fuzz::text(data, size), "fuzz/scenario.json");
    if (!(scenario.start < scenario.stop) || scenario.instances.empty()) std::abort();
  } catch (const InputError&) {
  }
  return 0;
}
