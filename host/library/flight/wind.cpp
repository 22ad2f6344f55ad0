// wind: the air's velocity over the launch site and the vehicle's velocity relative to it.
//
// Frames. The launch-site frame is north-east-down (NED) at the launch point. Body axes are x
// along the vehicle's axis towards the nose, y to starboard, z completing the right-handed set.
// The attitude takes NED into body axes either as Euler angles in the order yaw psi about down,
// then pitch theta about the new y, then roll phi about the new x (input [phi, theta, psi], rad;
// a vehicle on the pad pointing up has theta = pi/2), giving
//     C = [ cT cP             cT sP             -sT   ]
//         [ sF sT cP - cF sP  sF sT sP + cF cP  sF cT ]
//         [ cF sT cP + sF sP  cF sT sP - sF cP  cF cT ]   (c, s of F = phi, T = theta, P = psi)
// or as the quaternion q = [q0, q1, q2, q3] (scalar first) of the same rotation,
//     C = [ q0²+q1²-q2²-q3²  2(q1q2+q0q3)     2(q1q3-q0q2)    ]
//         [ 2(q1q2-q0q3)     q0²-q1²+q2²-q3²  2(q2q3+q0q1)    ] / |q|²,
//         [ 2(q1q3+q0q2)     2(q2q3-q0q1)     q0²-q1²-q2²+q3² ]
// divided by |q|² so that an integrated quaternion's drift in length does not scale the wind.
//
// The wind, in NED, is the air's velocity relative to the ground (a wind from the west has a
// positive east component):
//     w = [scale N(h) + g(x) cos(chi), scale E(h) + g(x) sin(chi), 0]
// where N and E interpolate the profile's north and east components linearly over the altitude h
// (held beyond its ends; `scale` multiplies the profile only, for a campaign to vary it), and the
// discrete gust of amplitude A, gradient distance H and direction chi (the direction its air
// moves towards, clockwise from north) is the 1-cosine of the altitude climbed x = h - h_onset:
//     g(x) = (A / 2) (1 - cos(pi x / H))   for 0 <= x <= 2H,   0 otherwise,
// zero at onset, A at x = H, zero again at 2H. The altitude makes the gust a function of where
// the vehicle is, not of when, so the block needs no state and a solver's bisections see the
// same wind.
//
// The profile is the block's own (altitudes, north, east) or one of the named profiles it is given
// ("profiles"), picked by name ("profile"): a campaign draws whole profiles by a choice of names.
//
// The air-relative velocity in body axes is the ground velocity less the wind turned into body
// axes: v_air = v_ground - C w.
#include "wind.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "host_error.h"
#include "linear_table.h"
#include "number_text.h"

namespace aeroloads {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr const char* kBodyAxes[] = {"u", "v", "w", nullptr};
constexpr const char* kLaunchSiteAxes[] = {"north", "east", "down", nullptr};
constexpr const char* kEulerAngles[] = {"roll", "pitch", "yaw", nullptr};
constexpr const char* kQuaternion[] = {"q0", "q1", "q2", "q3", nullptr};

PortDescription port(const char* name, const char* unit, const char* meaning,
                     const char* const* elements = nullptr) {
  PortDescription d{};
  d.name = name;
  d.unit = unit;
  d.meaning = meaning;
  d.elementNames = elements;
  return d;
}

Matrix fromEulerAngles(double roll, double pitch, double yaw) {
  const double cF = std::cos(roll), sF = std::sin(roll);
  const double cT = std::cos(pitch), sT = std::sin(pitch);
  const double cP = std::cos(yaw), sP = std::sin(yaw);
  return {{{cT * cP, cT * sP, -sT},
           {sF * sT * cP - cF * sP, sF * sT * sP + cF * cP, sF * cT},
           {cF * sT * cP + sF * sP, cF * sT * sP - sF * cP, cF * cT}}};
}

Matrix fromQuaternion(double q0, double q1, double q2, double q3) {
  const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  if (!(n > 0.0) || !std::isfinite(n)) {
    throw HostError("attitude quaternion of length " + formatDecimal(std::sqrt(n)) +
                    ": expected a rotation (a quaternion of length near 1)");
  }
  return {{{(q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) / n, 2.0 * (q1 * q2 + q0 * q3) / n,
            2.0 * (q1 * q3 - q0 * q2) / n},
           {2.0 * (q1 * q2 - q0 * q3) / n, (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) / n,
            2.0 * (q2 * q3 + q0 * q1) / n},
           {2.0 * (q1 * q3 + q0 * q2) / n, 2.0 * (q2 * q3 - q0 * q1) / n,
            (q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3) / n}}};
}

struct Gust {
  double amplitude;  // A, m/s
  double length;     // H, m: onset to peak
  double cosine;     // cos(chi)
  double sine;       // sin(chi)
  double onset;      // h_onset, m

  /// g(x) at altitude h.
  double speed(double h) const {
    const double x = h - onset;
    if (!(x >= 0.0 && x <= 2.0 * length)) return 0.0;
    return amplitude / 2.0 * (1.0 - std::cos(std::numbers::pi * x / length));
  }
};

enum Input { kGroundVelocity, kAttitude, kAltitude };
enum Output { kWind, kAirVelocity };

class Wind final : public LibraryBlock {
 public:
  Wind(flight::LinearTable north, flight::LinearTable east, double scale, Gust gust,
       bool quaternion)
      : LibraryBlock(
            "wind",
            {{port("groundVelocity", "m/s", "vehicle velocity relative to the ground, body axes",
                   kBodyAxes),
              3},
             quaternion
                 ? LibraryPort{port("attitude", "1",
                                    "quaternion (scalar first) from launch-site north-east-down "
                                    "to body axes",
                                    kQuaternion),
                               4}
                 : LibraryPort{port("attitude", "rad",
                                    "Euler angles from launch-site north-east-down to body axes: "
                                    "yaw, then pitch, then roll",
                                    kEulerAngles),
                               3},
             {port("altitude", "m", "geometric altitude above sea level"), 1}},
            {{port("wind", "m/s",
                   "air velocity relative to the ground, launch-site north-east-down",
                   kLaunchSiteAxes),
              3},
             {port("airVelocity", "m/s", "vehicle velocity relative to the air, body axes",
                   kBodyAxes),
              3}}),
        north_(std::move(north)),
        east_(std::move(east)),
        scale_(scale),
        gust_(gust),
        quaternion_(quaternion) {}

  void outputs(double, bool) override {
    const double h = in(kAltitude);
    if (std::isnan(h)) throw HostError("altitude is not a number");
    const double g = gust_.speed(h);
    const std::array<double, 3> w = {scale_ * north_(h) + g * gust_.cosine,
                                     scale_ * east_(h) + g * gust_.sine, 0.0};
    const Matrix c =
        quaternion_
            ? fromQuaternion(in(kAttitude, 0), in(kAttitude, 1), in(kAttitude, 2), in(kAttitude, 3))
            : fromEulerAngles(in(kAttitude, 0), in(kAttitude, 1), in(kAttitude, 2));
    std::span<double> wind = out(kWind);
    std::span<double> air = out(kAirVelocity);
    for (int i = 0; i < 3; ++i) {
      wind[i] = w[i];
      air[i] = in(kGroundVelocity, i) - (c[i][0] * w[0] + c[i][1] * w[1] + c[i][2] * w[2]);
    }
  }

 private:
  flight::LinearTable north_;
  flight::LinearTable east_;
  double scale_;
  Gust gust_;
  bool quaternion_;
};

double finiteNumber(const LibraryParameters& p, const std::string& key) {
  const double x = p.number(key);
  if (!std::isfinite(x)) p.fail(key, "expected a finite number");
  return x;
}

struct Profile {
  flight::LinearTable north;
  flight::LinearTable east;
};

/// The profile's parameters: the block's own altitudes, north and east, or a named profile's.
Profile profileOf(const LibraryParameters& p) {
  std::vector<double> altitudes = flight::breakpointsOf(p, "altitudes", 1);
  const int n = static_cast<int>(altitudes.size());
  flight::LinearTable north(altitudes, flight::finiteNumbersOf(p, "north", n), false);
  flight::LinearTable east(std::move(altitudes), flight::finiteNumbersOf(p, "east", n), false);
  return {std::move(north), std::move(east)};
}

/// What a named profile holds.
const LibraryBlockInfo& profileShape() {
  static const LibraryBlockInfo shape{
      "a wind profile",
      "",
      {{"altitudes", "m", "altitudes of the profile, increasing", ""},
       {"north", "m/s", "the wind's component towards north at each altitude (or one for all)",
        "0"},
       {"east", "m/s", "the wind's component towards east at each altitude (or one for all)",
        "0"}}};
  return shape;
}

}  // namespace

std::unique_ptr<LibraryBlock> makeWind(const LibraryParameters& p) {
  const nlohmann::json& profiles = p.value("profiles");
  if (!profiles.is_object()) {
    p.fail("profiles",
           "expected an object of named profiles, got " + std::string(profiles.type_name()));
  }
  // Every profile is checked, the one flown or not: a campaign picks among them.
  std::string names;
  for (const auto& [name, given] : profiles.items()) {
    profileOf(p.nested(profileShape(), "profiles", name));
    names += (names.empty() ? "" : ", ") + name;
  }
  const std::string chosen = p.text("profile");
  std::optional<Profile> profile;
  if (chosen.empty()) {
    profile = profileOf(p);
  } else {
    if (!profiles.contains(chosen)) {
      p.fail("profile", "no profile \"" + chosen + "\" in profiles (" +
                            (names.empty() ? "it has none" : "its profiles: " + names) + ")");
    }
    for (const char* key : {"altitudes", "north", "east"}) {
      if (p.given(key)) {
        p.fail(key, "given beside \"profile\": \"" + chosen + "\" (the profile flown is profiles." +
                        chosen + ")");
      }
    }
    profile = profileOf(p.nested(profileShape(), "profiles", chosen));
  }
  const double length = finiteNumber(p, "gustLength");
  if (!(length > 0.0)) p.fail("gustLength", "expected a distance greater than 0 m");
  const double direction = finiteNumber(p, "gustDirection") * (std::numbers::pi / 180.0);
  const Gust gust{finiteNumber(p, "gustAmplitude"), length, std::cos(direction),
                  std::sin(direction), finiteNumber(p, "gustOnsetAltitude")};
  const std::string attitude = p.text("attitude");
  if (attitude != "eulerAngles" && attitude != "quaternion") {
    p.fail("attitude", "expected \"eulerAngles\" or \"quaternion\", got \"" + attitude + "\"");
  }
  return std::make_unique<Wind>(std::move(profile->north), std::move(profile->east),
                                finiteNumber(p, "scale"), gust, attitude == "quaternion");
}

}  // namespace aeroloads
