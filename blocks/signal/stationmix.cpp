// stationmix_a_sf and stationmix_b_sf: five 79-station vectors combined station by station into
// one, y = -1.0 * ((a + b + d) * c + e). One source built twice; the build names the deliverable
// and picks its checksum words with STATIONMIX_A or STATIONMIX_B.
#include "block.h"
#include "station_coordinates.h"

namespace {

constexpr int kStations = 79;
// A product, not a negation: the build keeps it a multiplication (cmake/Flags.cmake).
constexpr double kGain = -1.0;

enum Input : int { kE = 0, kA = 1, kB = 2, kC = 3, kD = 4 };

#if defined(STATIONMIX_A)
// In a vehicle diagram stationmix_a_sf forms the normal load of each station, stationmix_b_sf
// the side load, from the coefficients of the pitch and of the yaw plane.
constexpr const char* kLoadName = "stationNormalLoad";
constexpr const char* kLoadMeaning = "normal load on each station, -1.0 * ((a + b + d) * c + e)";
#else
constexpr const char* kLoadName = "stationSideLoad";
constexpr const char* kLoadMeaning = "side load on each station, -1.0 * ((a + b + d) * c + e)";
#endif

constexpr PortSpec stations(PortSpec port) {
  return withStations(port, "bodyStations", stationCoordinates);
}

constexpr PortSpec kOutputs[] = {
    stations(matrixPort(kStations, 1, {kLoadName, "N", kLoadMeaning})),
};

// In a vehicle diagram a, b and d are coefficients of each station (the sectional normal-force
// coefficient among them) and c turns a coefficient into that station's load: the dynamic
// pressure times the reference diameter times the station's width.
constexpr PortSpec kInputs[] = {
    stations(
        vectorPort(kStations, {"addedLoad", "N", "e: load per station added after the product"})),
    stations(matrixPort(kStations, 1,
                        {"coefficientA", "1", "a: first term of the sum, a station coefficient"})),
    stations(matrixPort(kStations, 1,
                        {"coefficientB", "1", "b: second term of the sum, a station coefficient"})),
    stations(vectorPort(kStations, {"loadPerCoefficient", "N",
                                    "c: factor applied to the sum, the load of each station per "
                                    "unit coefficient (dynamic pressure times reference diameter "
                                    "times station width)"})),
    stations(vectorPort(kStations,
                        {"coefficientD", "1", "d: third term of the sum, a station coefficient"})),
};

#if defined(STATIONMIX_A) == defined(STATIONMIX_B)
#error "build stationmix.cpp with exactly one of STATIONMIX_A and STATIONMIX_B"
#elif defined(STATIONMIX_A)
constexpr uint32_t kChecksums[4] = {0x3F81D6A2U, 0xB4265E97U, 0x7AC90B14U, 0xE05D7368U};
#else
constexpr uint32_t kChecksums[4] = {0x9B4E27D5U, 0x12F8A6C3U, 0xD7631E8AU, 0x6CA0B451U};
#endif

void outputs(SimStruct* S, int_T) {
  // Every station is formed before the first is written to the output.
  double mixed[kStations];
  for (int i = 0; i < kStations; ++i) {
    const double sum = (inputValue(S, kA, i) + inputValue(S, kB, i)) + inputValue(S, kD, i);
    mixed[i] = kGain * ((sum * inputValue(S, kC, i)) + inputValue(S, kE, i));
  }
  for (int i = 0; i < kStations; ++i) outputValue(S, 0, i) = mixed[i];
}

}  // namespace

extern const BlockDeclaration blockDeclaration = {
    .name = AEROLOADS_SFUNCTION_NAME,
    .outputPorts = kOutputs,
    .inputPorts = kInputs,
    .checksums = {kChecksums[0], kChecksums[1], kChecksums[2], kChecksums[3]},
    .mdlOutputs = outputs,
};
