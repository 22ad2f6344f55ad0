// atmosphere: the 1976 standard atmosphere to 86 km geometric altitude.
//
// The geometric altitude z (m above sea level) becomes the geopotential altitude
//     H = r0 z / (r0 + z),  r0 = 6356766 m,
// in which the standard defines seven layers of linear molecular-scale temperature, from their
// base H_b (0, 11, 20, 32, 47, 51, 71 km') with base temperature T_b and lapse rate L_b
// (-6.5, 0, +1.0, +2.8, 0, -2.8, -2.0 K/km'), the first starting at 288.15 K and 101325 Pa:
//     T = T_b + L_b (H - H_b)
//     p = p_b (T_b / T)^(g0 M0 / (R* L_b))            where L_b != 0
//     p = p_b exp(-g0 M0 (H - H_b) / (R* T_b))          where L_b == 0
//     rho = p M0 / (R* T),   a = sqrt(gamma R* T / M0)
// with g0 = 9.80665 m/s2, R* = 8314.32 J/(kmol K), M0 = 28.9644 kg/kmol, gamma = 1.4. The
// layers' base temperatures and pressures follow from the first layer's by the same equations,
// worked out once when the block is first made, so that each layer meets the one below it.
// The top of the last layer, 84.852 km', is 86 km geometric altitude.
//
// T is the standard's molecular-scale temperature: it is the kinetic temperature up to 80 km and
// exceeds it by at most 0.04 % (0.08 K) from there to 86 km, where the mean molecular weight of
// air starts to fall. Density and speed of sound are exact with it (the standard defines both
// from T and M0), so only the temperature output stands for the molecular-scale one there.
//
// Outside -5 km to 86 km the block refuses the altitude (HostError naming it): the standard
// above 86 km is a different model, and air held or extrapolated there would pass for its values.
// Only where the scenario says so ("above": "isothermal") does the air above 86 km go on as an
// isothermal layer at the temperature of 86 km, p = p86 exp(-g0 M0 (H - H86) / (R* T86)): an
// extrapolation a scenario chooses for the last few kilometres of an ascent, where the dynamic
// pressure is a few pascals, never the standard's values.
#include "atmosphere.h"

#include <array>
#include <cmath>
#include <string>

#include "host_error.h"
#include "number_text.h"

namespace aeroloads::flight {

namespace {

constexpr double kEarthRadius = 6356766.0;                                      // r0, m
constexpr double kGravity = 9.80665;                                            // g0, m/s2
constexpr double kGasConstant = 8314.32;                                        // R*, J/(kmol K)
constexpr double kMolecularWeight = 28.9644;                                    // M0, kg/kmol
constexpr double kHeatCapacityRatio = 1.4;                                      // gamma
constexpr double kGravityOverGas = kGravity * kMolecularWeight / kGasConstant;  // K/m

struct Layer {
  double base;         // H_b, m'
  double lapseRate;    // L_b, K/m'
  double temperature;  // T_b, K
  double pressure;     // p_b, Pa
};

constexpr int kLayers = 7;

/// T and p of the air at geopotential `height` in `layer`.
std::array<double, 2> inLayer(const Layer& layer, double height) {
  const double rise = height - layer.base;
  const double temperature = layer.temperature + layer.lapseRate * rise;
  const double pressure =
      layer.lapseRate == 0.0
          ? layer.pressure * std::exp(-(kGravityOverGas * rise) / layer.temperature)
          : layer.pressure *
                std::pow(layer.temperature / temperature, kGravityOverGas / layer.lapseRate);
  return {temperature, pressure};
}

/// The seven layers, each starting where the one below it ends.
const std::array<Layer, kLayers>& layers() {
  static const std::array<Layer, kLayers> table = [] {
    constexpr double kBases[kLayers] = {0.0, 11000.0, 20000.0, 32000.0, 47000.0, 51000.0, 71000.0};
    constexpr double kLapseRates[kLayers] = {-0.0065, 0.0, 0.001, 0.0028, 0.0, -0.0028, -0.002};
    std::array<Layer, kLayers> built{};
    built[0] = {kBases[0], kLapseRates[0], 288.15, 101325.0};
    for (int b = 1; b < kLayers; ++b) {
      const auto [temperature, pressure] = inLayer(built[b - 1], kBases[b]);
      built[b] = {kBases[b], kLapseRates[b], temperature, pressure};
    }
    return built;
  }();
  return table;
}

}  // namespace

AirState standardAtmosphere(double altitude, Above above) {
  if (above == Above::isothermal && altitude > kHighestAltitude) {
    const AirState top = standardAtmosphere(kHighestAltitude, Above::refuse);
    const double height = kEarthRadius * altitude / (kEarthRadius + altitude);
    const double topHeight = kEarthRadius * kHighestAltitude / (kEarthRadius + kHighestAltitude);
    const double pressure =
        top.pressure * std::exp(-(kGravityOverGas * (height - topHeight)) / top.temperature);
    return {pressure * kMolecularWeight / (kGasConstant * top.temperature), pressure,
            top.temperature, top.speedOfSound};
  }
  if (!(altitude >= kLowestAltitude && altitude <= kHighestAltitude)) {
    throw HostError("altitude " + formatDecimal(altitude) +
                    " m is outside the standard atmosphere (-5000 m to 86000 m geometric)");
  }
  const double height = kEarthRadius * altitude / (kEarthRadius + altitude);
  const auto& table = layers();
  int b = kLayers - 1;
  while (b > 0 && height < table[b].base) --b;
  const auto [temperature, pressure] = inLayer(table[b], height);
  return {pressure * kMolecularWeight / (kGasConstant * temperature), pressure, temperature,
          std::sqrt(kHeatCapacityRatio * kGasConstant * temperature / kMolecularWeight)};
}

}  // namespace aeroloads::flight

namespace aeroloads {

namespace {

PortDescription port(const char* name, const char* unit, const char* meaning) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  return d;
}

class Atmosphere final : public LibraryBlock {
 public:
  explicit Atmosphere(flight::Above above)
      : LibraryBlock(
            "atmosphere",
            {{port("altitude", "m", "geometric altitude above sea level, -5000 m to 86000 m"), 1}},
            {{port("density", "kg/m3", "air density of the 1976 standard atmosphere"), 1},
             {port("pressure", "Pa", "static pressure of the 1976 standard atmosphere"), 1},
             {port("temperature", "K",
                   "molecular-scale temperature: the kinetic temperature below 80 km"),
              1},
             {port("speedOfSound", "m/s", "speed of sound of the 1976 standard atmosphere"), 1}}),
        above_(above) {}

  void outputs(double, bool) override {
    const flight::AirState air = flight::standardAtmosphere(in(0), above_);
    out(0)[0] = air.density;
    out(1)[0] = air.pressure;
    out(2)[0] = air.temperature;
    out(3)[0] = air.speedOfSound;
  }

 private:
  flight::Above above_;
};

}  // namespace

std::unique_ptr<LibraryBlock> makeAtmosphere(const LibraryParameters& p) {
  const std::string above = p.text("above");
  if (above != "refuse" && above != "isothermal") {
    p.fail("above", "expected \"refuse\" or \"isothermal\", got \"" + above + "\"");
  }
  return std::make_unique<Atmosphere>(above == "refuse" ? flight::Above::refuse
                                                        : flight::Above::isothermal);
}

}  // namespace aeroloads
