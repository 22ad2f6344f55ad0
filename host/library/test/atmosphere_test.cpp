// The standard atmosphere against the 1976 standard's own printed tables: the layer boundaries
// (base temperatures and pressures as the standard lists them) and its tables over geometric
// altitude, each to the digits printed there; the altitudes it does not cover are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "atmosphere.h"
#include "host_error.h"
#include "library_block.h"

namespace aeroloads::flight {
namespace {

/// Half a unit in the last digit of the printed value `text` ("8.9876e4": 0.5): the table's
/// precision.
double halfUnitOf(const std::string& text) {
  const size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  const size_t point = mantissa.find('.');
  const int decimals =
      point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return 0.5 * std::pow(10.0, exponent - decimals);
}

void expectPrinted(const char* printed, double value, const std::string& what) {
  if (printed == nullptr) return;
  EXPECT_NEAR(value, std::strtod(printed, nullptr), halfUnitOf(printed)) << what;
}

// The standard's layer bases (geopotential km'), with the base temperature and pressure it lists.
struct Boundary {
  double geopotential;  // m'
  const char* temperature;
  const char* pressure;
};

const Boundary kBoundaries[] = {
    {0.0, "288.150", "101325.0"},     {11000.0, "216.650", "22632.06"},
    {20000.0, "216.650", "5474.889"}, {32000.0, "228.650", "868.0187"},
    {47000.0, "270.650", "110.9063"}, {51000.0, "270.650", "66.93887"},
    {71000.0, "214.650", "3.956420"}, {84852.0, "186.946", "0.3733836"},
};

TEST(StandardAtmosphere, LayerBoundariesHaveTheStandardsTemperaturesAndPressures) {
  constexpr double r0 = 6356766.0;
  for (const Boundary& b : kBoundaries) {
    const double geometric = r0 * b.geopotential / (r0 - b.geopotential);
    const AirState air = standardAtmosphere(geometric);
    const std::string at = "at " + std::to_string(b.geopotential) + " m'";
    expectPrinted(b.temperature, air.temperature, "temperature " + at);
    expectPrinted(b.pressure, air.pressure, "pressure " + at);
  }
}

// The standard's tables over geometric altitude (m): temperature, pressure, density, speed of
// sound as printed; nullptr where not checked.
struct Row {
  double altitude;
  const char* temperature;
  const char* pressure;
  const char* density;
  const char* speedOfSound;
};

const Row kRows[] = {
    {-5000.0, "320.676", "1.7776e5", "1.9311", "358.99"},
    {0.0, "288.150", "1.01325e5", "1.2250", "340.29"},
    {1000.0, "281.651", "8.9876e4", "1.1117", "336.43"},
    {5000.0, "255.676", "5.4048e4", "7.3643e-1", "320.55"},
    {10000.0, "223.252", "2.6500e4", "4.1351e-1", "299.53"},
    {15000.0, "216.650", nullptr, "1.9476e-1", "295.07"},
    {25000.0, "221.552", "2.5492e3", "4.0084e-2", "298.39"},
    {30000.0, "226.509", "1.1970e3", "1.8410e-2", "301.71"},
    {40000.0, "250.350", "2.8714e2", "3.9957e-3", "317.19"},
    {50000.0, "270.650", "7.9779e1", "1.0269e-3", "329.80"},
    {60000.0, "247.021", nullptr, "3.0968e-4", "315.07"},
    {70000.0, "219.585", "5.2209", "8.2829e-5", "297.06"},
    {80000.0, "198.639", nullptr, "1.8458e-5", "282.54"},
    // The molecular-scale temperature (the kinetic one printed is 186.867 K).
    {86000.0, "186.946", "3.7338e-1", "6.958e-6", "274.10"},
};

TEST(StandardAtmosphere, MatchesTheStandardsTablesOverGeometricAltitude) {
  for (const Row& r : kRows) {
    const AirState air = standardAtmosphere(r.altitude);
    const std::string at = "at " + std::to_string(r.altitude) + " m";
    expectPrinted(r.temperature, air.temperature, "temperature " + at);
    expectPrinted(r.pressure, air.pressure, "pressure " + at);
    expectPrinted(r.density, air.density, "density " + at);
    expectPrinted(r.speedOfSound, air.speedOfSound, "speed of sound " + at);
  }
}

TEST(StandardAtmosphere, IsContinuousAcrossEachLayerBoundary) {
  constexpr double r0 = 6356766.0;
  for (const Boundary& b : kBoundaries) {
    const double z = r0 * b.geopotential / (r0 - b.geopotential);
    if (z <= 0.0 || z >= kHighestAltitude) continue;
    const AirState below = standardAtmosphere(std::nextafter(z, 0.0));
    const AirState above = standardAtmosphere(z);
    EXPECT_NEAR(below.pressure, above.pressure, 1e-12 * above.pressure) << z;
    EXPECT_NEAR(below.temperature, above.temperature, 1e-9) << z;
  }
}

TEST(StandardAtmosphere, RefusesAltitudesItDoesNotCover) {
  const struct {
    double altitude;
    const char* shown;
  } cases[] = {{86000.5, "altitude 86000.5 m"},
               {-5000.25, "altitude -5000.25 m"},
               {1e9, "altitude 1e+09 m"},
               {std::numeric_limits<double>::quiet_NaN(), "altitude nan m"},
               {std::numeric_limits<double>::infinity(), "altitude inf m"}};
  for (const auto& c : cases) {
    try {
      standardAtmosphere(c.altitude);
      ADD_FAILURE() << "accepted " << c.altitude;
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.shown), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("-5000 m to 86000 m"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(standardAtmosphere(kHighestAltitude));
  EXPECT_NO_THROW(standardAtmosphere(kLowestAltitude));
}

// "above": "isothermal": the air above 86 km at 86 km's temperature, its pressure falling as
// exp(-g0 M0 (H - H86) / (R* T86)) over geopotential height (worked out here from the constants);
// the same air as the standard's at 86 km itself and below it.
TEST(AtmosphereBlock, GoesOnIsothermallyAbove86KilometresOnlyWhereTheScenarioSaysSo) {
  auto block = makeLibraryBlock("atmosphere", nlohmann::json::parse(R"({"above": "isothermal"})"),
                                "instances.air");
  const AirState top = standardAtmosphere(86000.0);
  const double r0 = 6356766.0, scaleHeight = 8314.32 * top.temperature / (9.80665 * 28.9644);
  const double h86 = r0 * 86000.0 / (r0 + 86000.0);
  for (double z : {60000.0, 86000.0, 86500.0, 90000.0, 100000.0}) {
    block->input(0)[0] = z;
    block->outputs(0.0, true);
    if (z <= 86000.0) {
      EXPECT_EQ(block->output(0)[0], standardAtmosphere(z).density) << z;
      EXPECT_EQ(block->output(1)[0], standardAtmosphere(z).pressure) << z;
      continue;
    }
    const double h = r0 * z / (r0 + z);
    const double pressure = top.pressure * std::exp(-(h - h86) / scaleHeight);
    EXPECT_NEAR(block->output(1)[0], pressure, 1e-12 * pressure) << z;
    EXPECT_NEAR(block->output(0)[0], top.density * pressure / top.pressure, 1e-12 * top.density)
        << z;
    EXPECT_EQ(block->output(2)[0], top.temperature) << z;
    EXPECT_EQ(block->output(3)[0], top.speedOfSound) << z;
  }
  // Continuous at 86 km: a millimetre above it, the pressure a millimetre's worth lower.
  block->input(0)[0] = 86000.001;
  block->outputs(0.0, true);
  EXPECT_NEAR(block->output(1)[0], top.pressure, 1e-6 * top.pressure);
  // Below -5 km it refuses as the default does; the default refuses above 86 km.
  block->input(0)[0] = -5001.0;
  EXPECT_THROW(block->outputs(0.0, true), HostError);
  auto refusing = makeLibraryBlock("atmosphere", nullptr, "instances.air");
  refusing->input(0)[0] = 86000.5;
  EXPECT_THROW(refusing->outputs(0.0, true), HostError);
  try {
    makeLibraryBlock("atmosphere", nlohmann::json::parse(R"({"above": "vacuum"})"),
                     "instances.air");
    ADD_FAILURE() << "took \"vacuum\"";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("instances.air.parameters.above: expected \"refuse\" or "
                                         "\"isothermal\", got \"vacuum\""),
              std::string::npos)
        << e.what();
  }
}

TEST(AtmosphereBlock, TakesAltitudeAndGivesTheAirWithUnits) {
  auto block = makeLibraryBlock("atmosphere", nullptr, "instances.air");
  ASSERT_EQ(block->inputPorts().size(), 1u);
  EXPECT_EQ(std::string(block->inputPorts()[0].description.name) + " " +
                block->inputPorts()[0].description.unit,
            "altitude m");
  const char* const expected[] = {"density kg/m3", "pressure Pa", "temperature K",
                                  "speedOfSound m/s"};
  ASSERT_EQ(block->outputPorts().size(), 4u);
  for (int p = 0; p < 4; ++p) {
    const PortDescription& d = block->outputPorts()[p].description;
    EXPECT_EQ(std::string(d.name) + " " + d.unit, expected[p]);
    EXPECT_EQ(block->outputPorts()[p].width, 1);
  }
  block->input(0)[0] = 11000.0;
  block->outputs(0.0, true);
  // The standard's table at 11 km geometric altitude.
  EXPECT_NEAR(block->output(0)[0], 3.6480e-1, 0.5e-5);
  EXPECT_NEAR(block->output(1)[0], 2.2700e4, 0.5);
  EXPECT_NEAR(block->output(2)[0], 216.774, 0.5e-3);
  EXPECT_NEAR(block->output(3)[0], 295.15, 0.5e-2);
  block->input(0)[0] = 90000.0;
  EXPECT_THROW(block->outputs(0.0, true), HostError);
}

}  // namespace
}  // namespace aeroloads::flight
