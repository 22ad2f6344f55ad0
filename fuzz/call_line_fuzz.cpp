// The call-line reader of sfhost trace on any bytes: it returns a call or throws CallLineError,
// nothing else. Every decimal it would take round-trips: the shortest text written for the number
// reads back to the same bits.
#include <cstdlib>
#include <cstring>

#include "call_line.h"
#include "fuzz_input.h"
#include "number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace aeroloads;
  const std::string_view line = fuzz::text(data, size);
  try {
    const HostCall call = parseCallLine(line, {1, 4, 3});
    if (call.hasInputs && (call.inputs.size() != 3 || call.inputs[1].size() != 4)) std::abort();
  } catch (const CallLineError&) {
  }
  double x;
  if (parseDecimal(line, x) == DecimalParse::Ok) {
    double back;
    if (parseDecimal(formatDecimal(x), back) != DecimalParse::Ok ||
        std::memcmp(&x, &back, sizeof x) != 0) {
      std::abort();
    }
  }
  return 0;
}
