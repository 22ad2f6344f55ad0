/*
 * Computes the six expected outputs in one pass: two scalar products, two load totals, then two
 * moments using the lever arms of the configuration played back at t. The constructor binds four
 * schedules whose indices carry over between calls, so an instance must see the same call sequence
 * as its block.
 */
#include "lumpload_reference.h"

#include "lumpload_tables.h"
#include "mwdsp.h"
#include "schedule_data.h"
#include "station_coordinates.h"

namespace aeroloads::reference {

LumploadReference::LumploadReference() : schedule_{}, previousIndex_{} {
  bindTimeTable(&schedule_[0], previousIndex_[0], configurationPlayback);
  for (int k = 1; k < 4; ++k)
    bindTimeTable(&schedule_[k], previousIndex_[k], referencePointPlayback);
}

std::array<double, 6> LumploadReference::call(double t, const LumploadInputs& u) {
  const double a = u.scalars[0], b = u.scalars[1], c = u.scalars[2], d = u.scalars[3];
  // Elements 4 and 5 belong to inputs 6 and 7, which the block does not read.
  const double e = u.scalars[6];
  std::array<double, 6> y{};
  y[0] = -1.0 * (a * b);
  // Starting from station 0 instead of 0.0 keeps the sign when every load is -0.0.
  y[1] = u.loads1[0];
  for (int i = 1; i < 79; ++i) y[1] = y[1] + u.loads1[i];
  y[2] = u.loads0[0];
  for (int i = 1; i < 79; ++i) y[2] = y[2] + u.loads0[i];
  y[3] = 0.5 * ((c * d) * e);

  const double v = holdPlayback(&schedule_[0], previousIndex_[0], t);
  const int32_t n[3] = {79, 35, 13};
  const double* points[3] = {leverArmPoints1, leverArmPoints2, leverArmPoints3};
  double arms[3][79];
  for (int k = 0; k < 3; ++k) {
    const double r = linearPlayback(&schedule_[k + 1], previousIndex_[k + 1], t);
    double offsets[79];
    for (int i = 0; i < n[k]; ++i) offsets[i] = stationCoordinates[i] - r;
    MWDSP_Interp_Lin_D(arms[k], offsets, points[k], n[k], 1, n[k], 1);
  }
  // Both 0 and 3 fall through to slot 2, the 13-station configuration.
  const int32_t selector = static_cast<int32_t>(v);  // the data holds 0.0 to 3.0 only
  const int chosen = selector == 1 ? 0 : selector == 2 ? 1 : 2;
  // Zero-filled, so stations from n[chosen] upward add nothing to the moments.
  double leverArms[79] = {};
  for (int i = 0; i < n[chosen]; ++i) leverArms[i] = arms[chosen][i];

  double products0[79];
  double products1[79];
  for (int i = 0; i < 79; ++i) products0[i] = u.loads0[i] * leverArms[i];
  for (int i = 0; i < 79; ++i) products1[i] = u.loads1[i] * leverArms[i];
  y[4] = products0[0];
  for (int i = 1; i < 79; ++i) y[4] = y[4] + products0[i];
  double sum1 = products1[0];
  for (int i = 1; i < 79; ++i) sum1 = sum1 + products1[i];
  y[5] = -1.0 * sum1;
  return y;
}

}  // namespace aeroloads::reference
