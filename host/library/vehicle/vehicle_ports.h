// Port descriptions of the library blocks that describe the vehicle: a scalar, and a vector of
// one element per body station (the plug-ins' station set, with its coordinates).
#pragma once

#include "library_block.h"
#include "vehicle_stations.h"

namespace aeroloads::vehicle {

inline PortDescription description(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  return d;
}

inline LibraryPort scalarPort(const char* name, const char* unit, const char* meaning) {
  return {description(name, unit, meaning), 1};
}

inline LibraryPort stationPort(const char* name, const char* unit, const char* meaning) {
  PortDescription d = description(name, unit, meaning);
  d.stationSet = "bodyStations";
  d.stationCoordinates = stationCoordinates().data();
  return {d, kStations};
}

}  // namespace aeroloads::vehicle
