// The vehicle's mass properties over the flight: the stage masses the trajectory flies with at
// the staging times, the burning stages' mass rates from their propellant loads and burn times,
// the centre of mass and inertias against sums worked out here another way, and the rates
// against differences of the values over a millisecond.
#include <gtest/gtest.h>

#include <cmath>

#include "host_error.h"
#include "library_block.h"
#include "mass_properties.h"
#include "vehicle_stations.h"

namespace aeroloads {
namespace {

// The block under test with access to its outputs by name. It has no input ports, so the time
// handed to at() is all that drives it. Tests that need a mass scale replace the block after
// construction.
struct Properties {
  std::unique_ptr<LibraryBlock> block = makeLibraryBlock("massProperties", nullptr, "test");
  // A misspelt name is reported as a failure and then reads port 0, so the caller still has a
  // valid index and the rest of the test can run.
  int output(const char* name) const {
    const auto& ports = block->outputPorts();
    for (size_t p = 0; p < ports.size(); ++p) {
      if (std::string(ports[p].description.name) == name) return static_cast<int>(p);
    }
    ADD_FAILURE() << "no output " << name;
    return 0;
  }
  // Recomputes all outputs for the time on each call and returns the value itself, not a view. Two
  // calls can therefore stand in one expression, in either order of evaluation, and times may go
  // backwards.
  double at(double t, const char* name) {
    block->outputs(t, true);
    return block->output(output(name))[0];
  }
};

const double kStaging1 = 69.22;
// Written with all its digits because the event time is compared with it for exact equality;
// 133.78 might be a different double.
const double kStaging2 = 133.77999999999997;
// Good only for comparisons with a tolerance. Cases that must fall exactly on the end of burning
// use flight::finalBurnout().
const double kBurnout = 187.49;

// At a staging time the vehicle already has its new, lighter configuration, and the double just
// before still belongs to the old one. The first stage burns from 16000 down to 8000 kg, then 2800
// kg drop off to leave 5200 at 69.22 s. After the final burnout the mass stays at 800 kg.
TEST(MassProperties, MassesAtTheStagingTimesAreTheTrajectorysStageMasses) {
  Properties p;
  const struct {
    double t;
    double mass;
  } cases[] = {{0.0, 16000.0},      {std::nextafter(kStaging1, 0.0), 8000.0},
               {kStaging1, 5200.0}, {std::nextafter(kStaging2, 0.0), 2600.0},
               {kStaging2, 1500.0}, {flight::finalBurnout(), 800.0},
               {400.0, 800.0}};
  for (const auto& c : cases) EXPECT_NEAR(p.at(c.t, "mass"), c.mass, 1e-9 * c.mass) << c.t;
}

// The rates come to about -115.6, -40.3 and -13.0 kg/s for the three stages. They are zero before
// time 0 and from the final burnout on, and at a staging time the rate is that of the stage that
// starts. The mass dropped at staging is a step and must not show in the rate.
TEST(MassProperties, MassRateIsEachBurningStagesPropellantOverItsBurnTime) {
  Properties p;
  const struct {
    double t;
    double rate;  // kg/s
  } cases[] = {{-3.0, 0.0},
               {0.0, -8000.0 / kStaging1},
               {30.0, -8000.0 / kStaging1},
               {std::nextafter(kStaging1, 0.0), -8000.0 / kStaging1},
               {kStaging1, -2600.0 / (kStaging2 - kStaging1)},
               {100.0, -2600.0 / (kStaging2 - kStaging1)},
               {kStaging2, -700.0 / (kBurnout - kStaging2)},
               {187.2, -700.0 / (kBurnout - kStaging2)},
               {flight::finalBurnout(), 0.0},
               {190.0, 0.0}};
  for (const auto& c : cases) {
    // The tolerance is absolute, sized by the largest rate, because a relative one would shrink to
    // nothing where the expected rate is zero.
    EXPECT_NEAR(p.at(c.t, "massRate"), c.rate, 1e-9 * 120) << "t = " << c.t;
  }
}

// The times include both staging times themselves, where the number of stations changes, and one
// after burnout.
TEST(MassProperties, CentreOfMassAndInertiasAreTheStationSums) {
  Properties p;
  const auto x = vehicle::stationCoordinates();
  for (const double t : {0.0, 40.0, kStaging1, 120.0, kStaging2, 160.0, 300.0}) {
    const int n = vehicle::configurationAt(t).stations;
    const auto m = vehicle::stationMasses(t);
    // Sums about the nose and the parallel-axis theorem, in long double, from the nose aft.
    long double mass = 0, first = 0, second = 0, finalStage = 0;
    for (int j = 0; j < n; ++j) {
      mass += m[j];
      // The cast makes the product itself long double; without it, it would be rounded to double
      // before being added.
      first += static_cast<long double>(m[j]) * x[j];
      second += static_cast<long double>(m[j]) * x[j] * x[j];
      // Stations count from the nose, so the final stage is the first 13. Once only these are
      // left, finalStage equals mass and the aft term of the roll inertia vanishes.
      if (j < 13) finalStage += m[j];
    }
    const long double centre = first / mass;
    // This subtracts two large numbers that can be close to each other, which loses digits. Hence
    // the wider type above and a looser tolerance for the pitch inertia than for the roll inertia.
    const long double pitch = second - mass * centre * centre;
    // Thin rings at the skin: radius 0.429 m for the final stage's 13 stations, 0.73 m aft.
    const long double roll = finalStage * 0.429L * 0.429L + (mass - finalStage) * 0.73L * 0.73L;
    EXPECT_NEAR(p.at(t, "centreOfMass"), static_cast<double>(centre), 1e-12) << t;
    EXPECT_NEAR(p.at(t, "pitchInertia"), static_cast<double>(pitch), 1e-10 * pitch) << t;
    EXPECT_NEAR(p.at(t, "rollInertia"), static_cast<double>(roll), 1e-12 * roll) << t;
  }
}

TEST(MassProperties, RatesAreTheSlopesOfTheValues) {
  Properties p;
  const char* const pairs[][2] = {{"mass", "massRate"},
                                  {"centreOfMass", "centreOfMassRate"},
                                  {"pitchInertia", "pitchInertiaRate"},
                                  {"rollInertia", "rollInertiaRate"}};
  // A smaller step would not be better: a mass near 16000 kg is rounded to about 2e-12, which
  // divided by 2h = 0.002 s is already an error of about 1e-9 kg/s.
  constexpr double h = 1e-3;
  // Each time must lie more than h from a staging time or the burnout. A difference taken across
  // 69.22 s would include the 2800 kg drop and give a slope of over a million kg/s.
  for (const double t : {5.0, 50.0, 69.0, 90.0, 133.0, 150.0, 187.0}) {
    for (const auto& [value, rate] : pairs) {
      const double slope = (p.at(t + h, value) - p.at(t - h, value)) / (2 * h);
      const double given = p.at(t, rate);
      EXPECT_NEAR(given, slope, 1e-6 * std::abs(slope) + 1e-9) << rate << " at " << t;
    }
  }
}

// Equality is exact, so the two blocks have to reach these values by the same arithmetic, not just
// by equivalent formulas. Outputs 4, 5 and 6 of inertiaRelief are read by position, so reordering
// its ports breaks this test.
TEST(MassProperties, AgreesWithInertiaRelief) {
  Properties p;
  auto relief = makeLibraryBlock("inertiaRelief", nullptr, "relief");
  for (const double t : {0.0, 77.7, 150.0}) {
    relief->outputs(t, true);
    EXPECT_EQ(p.at(t, "mass"), relief->output(4)[0]) << t;
    EXPECT_EQ(p.at(t, "centreOfMass"), relief->output(5)[0]) << t;
    EXPECT_EQ(p.at(t, "pitchInertia"), relief->output(6)[0]) << t;
  }
}

// A mass scale multiplies every station's mass: the mass, the inertias and their rates are
// exactly that many times those at scale 1 (one rounding each), the centre of mass and its rate
// are the same doubles; inertiaRelief with the same scale has the same masses, bit for bit.
TEST(MassProperties, MassScaleScalesMassAndInertiasAndKeepsTheCentre) {
  const char* const scaled[] = {"mass",     "pitchInertia",     "rollInertia",
                                "massRate", "pitchInertiaRate", "rollInertiaRate"};
  const char* const kept[] = {"centreOfMass", "centreOfMassRate"};
  Properties unit;
  for (const double scale : {0.97, 1.03, 2.0}) {
    Properties p;
    p.block = makeLibraryBlock("massProperties", {{"massScale", scale}}, "test");
    auto relief = makeLibraryBlock("inertiaRelief", {{"massScale", scale}}, "relief");
    for (const double t : {0.0, 40.0, kStaging1, 120.0, kStaging2, 160.0, 300.0}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + ", t = " + std::to_string(t));
      // Exact equality holds when the scale multiplies the finished result. Scaling each station
      // before summing would round at other places and could differ in the last bits.
      for (const char* name : scaled) EXPECT_EQ(p.at(t, name), scale * unit.at(t, name)) << name;
      for (const char* name : kept) EXPECT_EQ(p.at(t, name), unit.at(t, name)) << name;
      relief->outputs(t, true);
      EXPECT_EQ(relief->output(4)[0], p.at(t, "mass"));
      EXPECT_EQ(relief->output(5)[0], p.at(t, "centreOfMass"));
      EXPECT_EQ(relief->output(6)[0], p.at(t, "pitchInertia"));
      // These masses are without the scale, so the test multiplies them itself before comparing.
      const auto masses = vehicle::stationMasses(t);
      for (int j = 0; j < vehicle::kStations; ++j) {
        // Stops at the first wrong station, since one mistake in the scale would otherwise be
        // reported for each of them.
        ASSERT_EQ(relief->output(11)[j], scale * masses[j]) << "station " << j;
      }
    }
  }
  // The booster's 16000 kg at lift-off, 3 % heavier.
  Properties heavier;
  heavier.block = makeLibraryBlock("massProperties", {{"massScale", 1.03}}, "test");
  EXPECT_NEAR(heavier.at(0.0, "mass"), 16480.0, 1e-9);
}

// A factor of 0 would leave a vehicle without mass, whose centre of mass is undefined. Both blocks
// must refuse with the same full text, as the whole message is compared here.
TEST(MassProperties, MassScaleMustBeAPositiveFactor) {
  for (const char* block : {"massProperties", "inertiaRelief"}) {
    for (const nlohmann::json& bad : {nlohmann::json(0.0), nlohmann::json(-1.0)}) {
      try {
        makeLibraryBlock(block, {{"massScale", bad}}, "instances.m");
        ADD_FAILURE() << block << " took massScale " << bad.dump();
      } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "instances.m.parameters.massScale: expected a finite factor greater than 0");
      }
    }
  }
}

// activeStations is the number of stations from a staging on: 35, then 13. The 0 at burnout is no
// such count, since the vehicle keeps its mass of 800 kg afterwards and loses no station.
TEST(MassProperties, StepsAtTheStagingTimesAndTheFinalBurnout) {
  Properties p;
  const auto& events = p.block->eventTimes();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].time, kStaging1);
  EXPECT_EQ(events[0].activeStations, 35);
  EXPECT_EQ(events[1].time, kStaging2);
  EXPECT_EQ(events[1].activeStations, 13);
  EXPECT_NEAR(events[2].time, kBurnout, 1e-12);
  EXPECT_EQ(events[2].activeStations, 0);
  // Exactly where the propellant runs out.
  EXPECT_EQ(vehicle::propellantLeft(events[2].time), 0.0);
  // With the check above, this shows that the event is the first double at which no propellant is
  // left; one double earlier there is still some.
  EXPECT_GT(vehicle::propellantLeft(std::nextafter(events[2].time, 0.0)), 0.0);
}

// Names and units are compared port by port, so the order of the outputs is fixed here too.
TEST(MassProperties, PortsCarryTheirUnits) {
  Properties p;
  EXPECT_TRUE(p.block->inputPorts().empty());
  const char* const expected[] = {"mass kg",
                                  "centreOfMass m",
                                  "pitchInertia kg m2",
                                  "rollInertia kg m2",
                                  "massRate kg/s",
                                  "centreOfMassRate m/s",
                                  "pitchInertiaRate kg m2/s",
                                  "rollInertiaRate kg m2/s"};
  ASSERT_EQ(p.block->outputPorts().size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    const PortDescription& d = p.block->outputPorts()[k].description;
    EXPECT_EQ(std::string(d.name) + " " + d.unit, expected[k]);
  }
}

}  // namespace
}  // namespace aeroloads
