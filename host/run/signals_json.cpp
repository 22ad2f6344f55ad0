#include "signals_json.h"

#include <nlohmann/json.hpp>

namespace aeroloads {

namespace {

using Json = nlohmann::ordered_json;

Json stationsOf(const LoggedSignal& s, const std::vector<Diagram::EventTime>& events) {
  const PortDescription* d = s.description;
  if (d == nullptr || d->stationSet == nullptr || d->stationCoordinates == nullptr) return nullptr;
  Json stations;
  stations["set"] = d->stationSet;
  stations["coordinates"] =
      std::vector<double>(d->stationCoordinates, d->stationCoordinates + s.width);
  stations["activeCounts"] = Json::array();
  for (const Diagram::EventTime& e : events) {
    if (e.activeStations > 0) {
      stations["activeCounts"].push_back({{"from", e.time}, {"count", e.activeStations}});
    }
  }
  return stations;
}

}  // namespace

std::string signalsJson(const Scenario& scenario, const std::vector<LoggedSignal>& logged,
                        const std::vector<Diagram::EventTime>& events) {
  Json j;
  j["scenario"] = scenario.name;
  j["description"] = scenario.description;
  j["start"] = scenario.start;
  j["stop"] = scenario.stop;
  j["signals"] = Json::array();
  for (const LoggedSignal& s : logged) {
    Json signal;
    signal["column"] = s.column();
    signal["owner"] = s.owner;
    signal["plugin"] = s.plugin.empty() ? Json(nullptr) : Json(s.plugin);
    signal["library"] = s.library.empty() ? Json(nullptr) : Json(s.library);
    signal["port"] = s.port >= 0 ? Json(s.port) : Json(nullptr);
    signal["name"] = s.name();
    signal["unit"] = s.unit();
    const PortDescription* d = s.description;
    signal["meaning"] =
        d != nullptr && d->meaning != nullptr ? d->meaning : "external signal column";
    signal["width"] = s.width;
    signal["elements"] = nullptr;
    if (d != nullptr && d->elementNames != nullptr) {
      signal["elements"] = std::vector<std::string>(d->elementNames, d->elementNames + s.width);
    }
    signal["stations"] = stationsOf(s, events);
    if (!s.derivedFrom.empty()) {
      signal["derived"] = {{"quantity", s.derivedQuantity}, {"load", s.derivedFrom}};
    }
    j["signals"].push_back(signal);
  }
  j["events"] = Json::array();
  for (const Diagram::EventTime& e : events) {
    j["events"].push_back({{"time", e.time}, {"instance", e.instance}, {"what", e.what}});
  }
  return j.dump(2) + "\n";
}

}  // namespace aeroloads
