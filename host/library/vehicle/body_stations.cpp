#include "body_stations.h"

#include <algorithm>

#include "vehicle_stations.h"

namespace aeroloads {

namespace {

constexpr const char* kStationSet = "bodyStations";

PortDescription stationPort(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  d.stationSet = kStationSet;
  d.stationCoordinates = vehicle::stationCoordinates().data();
  return d;
}

LibraryPort scalar(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  return {d, 1};
}

class BodyStations final : public LibraryBlock {
 public:
  BodyStations()
      : LibraryBlock(
            "bodyStations", {},
            {{stationPort("stripArea", "m2",
                          "reference diameter times station width: the area a sectional "
                          "normal-force coefficient refers to"),
              vehicle::kStations},
             {stationPort("stationWidth", "m",
                          "length of body each station stands for, nose to reference length"),
              vehicle::kStations},
             scalar("activeStations", "1", "body stations of the active configuration"),
             scalar("configuration", "1",
                    "active configuration: 1 whole vehicle, 2 upper stages, 3 final stage")}) {
    for (double t : vehicle::configurationChanges()) {
      addEventTime(t, "configuration change", vehicle::configurationAt(t).stations);
    }
  }

  void outputs(double t, bool) override {
    const vehicle::Configuration& c = vehicle::configurationAt(t);
    const auto widths = vehicle::stationWidths(c);
    std::span<double> strip = out(0);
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
