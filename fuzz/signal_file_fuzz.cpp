// The signal-file reader on any CSV or MAT file (built once for each, SIGNAL_FILE_EXTENSION
// saying which): a table played back at a few times, or an InputError, nothing else.
#include <vector>

#include "fuzz_input.h"
#include "host_error.h"
#include "signal_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace aeroloads;
  Scenario scenario;
  scenario.file = "fuzz/scenario.json";
  // The run reads two of the seeds' columns: every other is checked and keeps no values.
  scenario.log = {{"s", "speed", "log[0]"}, {"s", "held", "log[1]"}};
  SignalSetSpec entry;
  entry.name = "s";
  entry.path = "signals.s";
  entry.file = fuzz::asFile(data, size, SIGNAL_FILE_EXTENSION);
  entry.allowNaN = {"nan"};
  entry.hold = {"held"};
  try {
    SignalTable table = SignalTable::load(entry, scenario);
    std::vector<double> values;
    for (const double t : {0.0, -1.0, 0.5, 1e300, 0.25}) table.valuesAt(t, values);
  } catch (const InputError&) {
  }
  return 0;
}
