// The wind block: the profile interpolated over altitude (its own, or one picked by name from
// named profiles), the 1-cosine gust's shape worked out by hand, and the air-relative velocity in
// body axes for attitudes whose rotation is known by hand (level and pointing north, standing on
// the pad), as Euler angles and as a quaternion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "exact_values.h"
#include "host_error.h"
#include "library_block.h"

namespace aeroloads::testing {
namespace {

using Json = nlohmann::json;
using Vector = std::array<double, 3>;

struct Wind {
  std::unique_ptr<LibraryBlock> block;
  explicit Wind(const char* parameters)
      : block(makeLibraryBlock("wind", Json::parse(parameters), "instances.wind")) {}

  /// The wind and the air-relative velocity at altitude h for the ground velocity v.
  std::pair<Vector, Vector> at(double h, const Vector& v, const std::vector<double>& attitude) {
    std::copy(v.begin(), v.end(), block->input(0).begin());
    std::copy(attitude.begin(), attitude.end(), block->input(1).begin());
    block->input(2)[0] = h;
    block->outputs(0.0, true);
    Vector wind, air;
    std::copy_n(block->output(0).begin(), 3, wind.begin());
    std::copy_n(block->output(1).begin(), 3, air.begin());
    return {wind, air};
  }
};

constexpr double kHalfPi = std::numbers::pi / 2;
const double kRootHalf = std::sqrt(0.5);

TEST(Wind, WithoutWindTheAirVelocityIsTheGroundVelocityExactly) {
  const Vector v = {812.5, -3.0625, 17.25};
  const std::vector<std::vector<double>> eulerAttitudes = {
      {0, 0, 0}, {0, kHalfPi, 0}, {0.3, 1.2, -2.5}, {-3.0, -0.7, 0.1}};
  Wind euler(R"({})");
  for (const auto& attitude : eulerAttitudes) {
    const auto [wind, air] = euler.at(1234.0, v, attitude);
    for (int i = 0; i < 3; ++i) {
      EXPECT_BITS_EQ(0.0, wind[i]);
      EXPECT_BITS_EQ(v[i], air[i]) << "element " << i;
    }
  }
  Wind quaternion(R"({"attitude": "quaternion"})");
  const auto [wind, air] = quaternion.at(50.0, v, {0.5, -0.5, 0.5, 0.5});
  for (int i = 0; i < 3; ++i) EXPECT_BITS_EQ(v[i], air[i]) << "element " << i;
}

struct AttitudeCase {
  const char* name;
  const char* parameters;
  std::vector<double> attitude;
  Vector windNorthEastDown;  // the profile's wind at every altitude
  Vector expectedAir;        // for the ground velocity (100, 0, 0)
};

const AttitudeCase kAttitudes[] = {
    // Level, nose north: a head wind (air moving south) adds to u; a wind towards the east
    // comes from the left and shows as air moving to port (-v).
    {"LevelNorthHeadWind", "{}", {0, 0, 0}, {-10, 0, 0}, {110, 0, 0}},
    {"LevelNorthCrossWind", "{}", {0, 0, 0}, {0, 7, 0}, {100, -7, 0}},
    // Level, nose east (yaw a quarter turn): the east wind is a tail wind.
    {"LevelEastTailWind", "{}", {0, 0, kHalfPi}, {0, 7, 0}, {93, 0, 0}},
    // On the pad (pitch a quarter turn from north): body z points north, body y east.
    {"StandingNorthWind", "{}", {0, kHalfPi, 0}, {5, 0, 0}, {100, 0, -5}},
    {"StandingEastWind", "{}", {0, kHalfPi, 0}, {0, 5, 0}, {100, -5, 0}},
    {"StandingNorthWindQuaternion",
     R"({"attitude": "quaternion"})",
     {kRootHalf, 0, kRootHalf, 0},
     {5, 0, 0},
     {100, 0, -5}},
    // A quaternion of twice the length is the same rotation.
    {"StandingEastWindLongQuaternion",
     R"({"attitude": "quaternion"})",
     {2 * kRootHalf, 0, 2 * kRootHalf, 0},
     {0, 5, 0},
     {100, -5, 0}},
    // Rolled a half turn, level north: body y points west, z up.
    {"RolledCrossWind", "{}", {std::numbers::pi, 0, 0}, {0, 7, 0}, {100, 7, 0}},
};

class WindAttitudes : public ::testing::TestWithParam<AttitudeCase> {};

TEST_P(WindAttitudes, TurnTheWindIntoBodyAxes) {
  const AttitudeCase& c = GetParam();
  Json parameters = Json::parse(c.parameters);
  parameters["north"] = c.windNorthEastDown[0];
  parameters["east"] = c.windNorthEastDown[1];
  Wind block(parameters.dump().c_str());
  const auto [wind, air] = block.at(500.0, {100, 0, 0}, c.attitude);
  for (int i = 0; i < 3; ++i) {
    EXPECT_BITS_EQ(c.windNorthEastDown[i], wind[i]) << "wind " << i;
    EXPECT_NEAR(c.expectedAir[i], air[i], 1e-12 * 100) << "air velocity " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindAttitudes, ::testing::ValuesIn(kAttitudes),
                         [](const auto& info) { return std::string(info.param.name); });

/// v turned from launch-site axes into body axes one elementary frame rotation at a time: yaw
/// about z, then pitch about the new y, then roll about the new x.
Vector intoBody(const Vector& v, double roll, double pitch, double yaw) {
  const Vector afterYaw = {std::cos(yaw) * v[0] + std::sin(yaw) * v[1],
                           -std::sin(yaw) * v[0] + std::cos(yaw) * v[1], v[2]};
  const Vector afterPitch = {std::cos(pitch) * afterYaw[0] - std::sin(pitch) * afterYaw[2],
                             afterYaw[1],
                             std::sin(pitch) * afterYaw[0] + std::cos(pitch) * afterYaw[2]};
  return {afterPitch[0], std::cos(roll) * afterPitch[1] + std::sin(roll) * afterPitch[2],
          -std::sin(roll) * afterPitch[1] + std::cos(roll) * afterPitch[2]};
}

TEST(Wind, AnyAttitudeTurnsTheWindAsItsThreeRotationsInTurn) {
  const Vector v = {150, -12, 30};
  const Vector w = {3, -4, 0};
  const double attitudes[][3] = {{0.3, -0.4, 2.0}, {-2.5, 1.1, -0.7}, {1.0, 1.5707963, 0.4}};
  Wind euler(R"({"north": 3, "east": -4})");
  Wind quaternion(R"({"north": 3, "east": -4, "attitude": "quaternion"})");
  for (const auto& [roll, pitch, yaw] : attitudes) {
    const Vector turned = intoBody(w, roll, pitch, yaw);
    // The quaternion of yaw, then pitch, then roll: q_yaw q_pitch q_roll.
    const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const std::vector<double> q = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy,
                                   cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy};
    const auto [windE, airE] = euler.at(0, v, {roll, pitch, yaw});
    const auto [windQ, airQ] = quaternion.at(0, v, q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(airE[i], v[i] - turned[i], 1e-12) << "Euler angles, element " << i;
      EXPECT_NEAR(airQ[i], v[i] - turned[i], 1e-12) << "quaternion, element " << i;
    }
  }
}

TEST(Wind, ProfileIsInterpolatedOverAltitudeAndHeldBeyondItsEnds) {
  Wind block(R"({"altitudes": [0, 1000, 3000], "north": [0, 10, -5], "east": [2, 2, 6]})");
  const struct {
    double h;
    double north, east;
  } cases[] = {{-100, 0, 2},   {0, 0, 2},     {500, 5, 2},  {1000, 10, 2},
               {2000, 2.5, 4}, {3000, -5, 6}, {9000, -5, 6}};
  for (const auto& c : cases) {
    const auto [wind, air] = block.at(c.h, {0, 0, 0}, {0, 0, 0});
    EXPECT_BITS_EQ(c.north, wind[0]) << "h = " << c.h;
    EXPECT_BITS_EQ(c.east, wind[1]) << "h = " << c.h;
    EXPECT_BITS_EQ(0.0, wind[2]) << "h = " << c.h;
  }
  Wind scaled(R"({"altitudes": [0, 1000, 3000], "north": [0, 10, -5], "east": 2, "scale": -1.5})");
  const auto [wind, air] = scaled.at(2000, {0, 0, 0}, {0, 0, 0});
  EXPECT_BITS_EQ(-3.75, wind[0]);
  EXPECT_BITS_EQ(-3.0, wind[1]);
}

// A named profile is flown as the same profile given directly; "" flies the block's own.
TEST(Wind, ProfileIsPickedByNameFromTheNamedProfiles) {
  const char* profiles = R"("profiles": {
      "calm": {"altitudes": [0]},
      "westerly": {"altitudes": [0, 1000, 3000], "north": [0, 10, -5], "east": [2, 2, 6]},
      "northerly": {"altitudes": [0, 2000], "north": [-4, -12]}})";
  const struct {
    const char* profile;
    double h;
    double north, east;
  } cases[] = {{"calm", 2000, 0, 0},
               {"westerly", 500, 5, 2},
               {"westerly", 2000, 2.5, 4},
               {"northerly", 1000, -8, 0},
               {"northerly", 5000, -12, 0},
               {"", 2000, 7, 1}};  // the block's own: altitudes [0, 4000], north 14, east 2
  for (const auto& c : cases) {
    Wind block(
        ("{" + std::string(profiles) + R"(, "profile": ")" + c.profile + "\"" +
         (c.profile[0] == '\0' ? R"(, "altitudes": [0, 4000], "north": [0, 14], "east": [0, 2])"
                               : "") +
         R"(, "scale": 1})")
            .c_str());
    const auto [wind, air] = block.at(c.h, {0, 0, 0}, {0, 0, 0});
    EXPECT_BITS_EQ(c.north, wind[0]) << c.profile << " at h = " << c.h;
    EXPECT_BITS_EQ(c.east, wind[1]) << c.profile << " at h = " << c.h;
  }
}

TEST(Wind, GustIsOneMinusCosineOverTheAltitudeClimbedSinceOnset) {
  // A = 8 m/s, H = 300 m from 1000 m, its air moving east: g(x) = 4 (1 - cos(pi x / 300)).
  Wind block(
      R"({"gustAmplitude": 8, "gustLength": 300, "gustDirection": 90, "gustOnsetAltitude": 1000,
          "scale": 3, "east": 1})");
  const struct {
    double h;
    double gust;  // by hand: cos(pi/3) = 1/2, cos(2 pi/3) = -1/2, cos(pi) = -1, ...
  } cases[] = {{0, 0},    {999, 0},  {1000, 0}, {1100, 2}, {1150, 4}, {1200, 6},
               {1300, 8}, {1400, 6}, {1500, 2}, {1600, 0}, {1700, 0}};
  for (const auto& c : cases) {
    const auto [wind, air] = block.at(c.h, {0, 0, 0}, {0, 0, 0});
    EXPECT_NEAR(3.0 + c.gust, wind[1], 1e-12) << "h = " << c.h;  // the scale leaves it alone
    EXPECT_NEAR(0.0, wind[0], 1e-15) << "h = " << c.h;
  }
  // Towards the south-west: equal parts towards south and west.
  Wind southWest(R"({"gustAmplitude": 2, "gustLength": 50, "gustDirection": 225})");
  const auto [wind, air] = southWest.at(50, {0, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(-std::sqrt(2.0), wind[0], 1e-14);
  EXPECT_NEAR(-std::sqrt(2.0), wind[1], 1e-14);
}

TEST(Wind, PortsCarryFramesAndUnits) {
  Wind euler("{}");
  const auto& inputs = euler.block->inputPorts();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(std::string(inputs[0].description.name) + " " + inputs[0].description.unit + " " +
                inputs[0].description.elementNames[2],
            "groundVelocity m/s w");
  EXPECT_EQ(std::string(inputs[1].description.name) + " " + inputs[1].description.unit + " " +
                inputs[1].description.elementNames[1],
            "attitude rad pitch");
  EXPECT_EQ(inputs[1].width, 3);
  EXPECT_EQ(std::string(inputs[2].description.name) + " " + inputs[2].description.unit,
            "altitude m");
  const auto& outputs = euler.block->outputPorts();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(std::string(outputs[0].description.name) + " " + outputs[0].description.unit + " " +
                outputs[0].description.elementNames[1],
            "wind m/s east");
  EXPECT_EQ(std::string(outputs[1].description.name) + " " + outputs[1].description.unit,
            "airVelocity m/s");
  Wind quaternion(R"({"attitude": "quaternion"})");
  EXPECT_EQ(quaternion.block->inputPorts()[1].width, 4);
  EXPECT_EQ(std::string(quaternion.block->inputPorts()[1].description.unit), "1");
}

TEST(Wind, RefusesAQuaternionOfNoLengthAndAnAltitudeThatIsNotANumber) {
  Wind quaternion(R"({"attitude": "quaternion"})");
  EXPECT_THROW(quaternion.at(0, {1, 0, 0}, {0, 0, 0, 0}), HostError);
  Wind euler("{}");
  EXPECT_THROW(euler.at(std::nan(""), {1, 0, 0}, {0, 0, 0}), HostError);
}

struct BadParameters {
  const char* name;
  const char* parameters;
  const char* message;
};

const BadParameters kBad[] = {
    {"AltitudesNotIncreasing", R"({"altitudes": [0, 100, 100], "north": 0})",
     "instances.wind.parameters.altitudes[2]: expected a number greater than the one before "
     "(100.0), got 100.0"},
    {"AltitudesEmpty", R"({"altitudes": []})",
     "instances.wind.parameters.altitudes: expected an array of at least 1 numbers"},
    {"NorthOfOtherLength", R"({"altitudes": [0, 100], "north": [1, 2, 3]})",
     "instances.wind.parameters.north: expected a number, or an array of 2 numbers"},
    {"GustLengthZero", R"({"gustLength": 0})",
     "instances.wind.parameters.gustLength: expected a distance greater than 0 m"},
    {"AttitudeUnknown", R"({"attitude": "euler"})",
     "instances.wind.parameters.attitude: expected \"eulerAngles\" or \"quaternion\", got "
     "\"euler\""},
    {"ScaleAsText", R"({"scale": "2"})",
     "instances.wind.parameters.scale: expected a number, got a string"},
    {"ProfileNotNamed", R"({"profiles": {"calm": {"altitudes": [0]}}, "profile": "gale"})",
     "instances.wind.parameters.profile: no profile \"gale\" in profiles (its profiles: calm)"},
    {"ProfileWithoutProfiles", R"({"profile": "gale"})",
     "instances.wind.parameters.profile: no profile \"gale\" in profiles (it has none)"},
    {"ProfileBesideAltitudes",
     R"({"profiles": {"calm": {"altitudes": [0]}}, "profile": "calm", "altitudes": [0, 1]})",
     "instances.wind.parameters.altitudes: given beside \"profile\": \"calm\" (the profile flown "
     "is profiles.calm)"},
    {"ProfilesNotAnObject", R"({"profiles": [1]})",
     "instances.wind.parameters.profiles: expected an object of named profiles, got array"},
    {"ProfileNotAnObject", R"({"profiles": {"calm": 3}})",
     "instances.wind.parameters.profiles.calm: expected an object of parameters, got a whole "
     "number"},
    {"ProfileUnflownStillChecked",
     R"({"profiles": {"gale": {"altitudes": [0, 100], "east": [1, 2, 3]}}})",
     "instances.wind.parameters.profiles.gale.east: expected a number, or an array of 2 numbers"},
    {"ProfileWithoutAltitudes", R"({"profiles": {"gale": {"east": 3}}})",
     "instances.wind.parameters.profiles.gale.altitudes: missing"},
    {"ProfileWithAnUnknownKey", R"({"profiles": {"gale": {"altitudes": [0], "west": 3}}})",
     "instances.wind.parameters.profiles.gale.west: unknown parameter of a wind profile"},
};

class WindParameters : public ::testing::TestWithParam<BadParameters> {};

TEST_P(WindParameters, AreRefusedWithTheirKeyPath) {
  const BadParameters& c = GetParam();
  try {
    makeLibraryBlock("wind", Json::parse(c.parameters), "instances.wind");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindParameters, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aeroloads::testing
