#include "logged_body_loads.h"

#include <algorithm>
#include <limits>
#include <span>

namespace aeroloads {

LoggedBodyLoads::LoggedBodyLoads(const double* load, int width, const PortDescription& description,
                                 std::string loadColumn,
                                 std::vector<StationLayout::ActiveCount> activeCounts,
                                 std::string shearName, std::string bendingName)
    : load_(load),
      layout_{std::vector<double>(description.stationCoordinates,
                                  description.stationCoordinates + width),
              std::move(activeCounts)},
      loadColumn_(std::move(loadColumn)),
      shear_(width),
      bending_(width),
      shearName_(std::move(shearName)),
      bendingName_(std::move(bendingName)),
      bendingUnit_(std::string(description.unit) + " m"),
      shearMeaning_("shear force along the body from " + loadColumn_ +
                    ": at each station the sum of the loads from the nose to it; NaN beyond the "
                    "active stations"),
      bendingMeaning_("bending moment along the body from " + loadColumn_ +
                      ": at each station the moment about it of the loads forward of it; NaN "
                      "beyond the active stations"),
      shearDescription_{shearName_.c_str(),
                        description.unit,
                        shearMeaning_.c_str(),
                        nullptr,
                        description.stationSet,
                        description.stationCoordinates,
                        nullptr},
      bendingDescription_{bendingName_.c_str(),
                          bendingUnit_.c_str(),
                          bendingMeaning_.c_str(),
                          nullptr,
                          description.stationSet,
                          description.stationCoordinates,
                          nullptr} {}

void LoggedBodyLoads::update(double t) {
  const size_t n = std::min(static_cast<size_t>(layout_.activeAt(t)), shear_.size());
  bodyLoadDiagram(std::span(layout_.coordinates).first(n), std::span(load_, n),
                  std::span(shear_).first(n), std::span(bending_).first(n));
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::fill(shear_.begin() + static_cast<std::ptrdiff_t>(n), shear_.end(), kNaN);
  std::fill(bending_.begin() + static_cast<std::ptrdiff_t>(n), bending_.end(), kNaN);
}

}  // namespace aeroloads
