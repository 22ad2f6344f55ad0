/*
 * Publishes the body stations of the configuration active at time t, taking no inputs and keeping
 * no state of its own. The constructor registers the configuration changes as event times; each
 * call of outputs looks the configuration up afresh and fills the four ports from it and its
 * station widths.
 */
#include "body_stations.h"

#include <algorithm>

#include "vehicle_ports.h"

namespace aeroloads {

namespace {

using vehicle::scalarPort;
using vehicle::stationPort;

class BodyStations final : public LibraryBlock {
 public:
  BodyStations()
      : LibraryBlock(
            "bodyStations", {},
            {stationPort("stripArea", "m2",
                         "reference diameter times station width: the area a sectional "
                         "normal-force coefficient refers to"),
             stationPort("stationWidth", "m",
                         "length of body each station stands for, nose to reference length"),
             scalarPort("activeStations", "1", "body stations of the active configuration"),
             scalarPort("configuration", "1",
                        "active configuration: 1 whole vehicle, 2 upper stages, 3 final stage")}) {
    for (double t : vehicle::configurationChanges()) {
      addEventTime(t, "configuration change", vehicle::configurationAt(t).stations);
    }
  }

  void outputs(double t, bool) override {
    const vehicle::Configuration& c = vehicle::configurationAt(t);
    const auto widths = vehicle::stationWidths(c);
    std::span<double> strip = out(0);
    // Runs over all 79 stations, because the widths beyond the configuration's last station are
    // 0.0: configuration 3 gives 13 strip areas and writes 0.0 to the other 66.
    for (int j = 0; j < vehicle::kStations; ++j) strip[j] = c.referenceDiameter * widths[j];
    std::copy(widths.begin(), widths.end(), out(1).begin());
    out(2)[0] = c.stations;
    out(3)[0] = c.number;
  }
};

}  // namespace

std::unique_ptr<LibraryBlock> makeBodyStations(const LibraryParameters&) {
  return std::make_unique<BodyStations>();
}

}  // namespace aeroloads
