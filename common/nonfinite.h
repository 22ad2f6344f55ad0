// IEEE 754 infinities and NaNs, and a four-quadrant arctangent with defined answers where the
// library's atan2 is called on a NaN, on two infinities or with a zero x.
//
// The six constants exist once per plug-in and are 0 until initNonFinite runs; every mdlStart
// runs it and writes the same bits again. Blocks use the 8-byte forms; the 4-byte forms complete
// the set.
#pragma once

#include <cstddef>

extern double PosInf;
extern double NegInf;
extern double QuietNaN;
extern float PosInfF;
extern float NegInfF;
extern float QuietNaNF;

/// Fills the six constants, each built field by field (sign, exponent, fraction). Every caller
/// passes 8, the width of the real type; 4 fills the 8-byte constants with the 4-byte patterns.
void initNonFinite(size_t realSize);

bool isInf(double x);
bool isInfF(float x);
bool isNaN(double x);
bool isNaNF(float x);

/// Angle of (x, y) in radians, y first, with these rules before the library's atan2:
/// NaN in -> QuietNaN; two infinities -> +-pi/4 or +-3pi/4; x == 0 -> +-pi/2 by the sign of y,
/// 0.0 for a zero y.
double atan2Safe(double y, double x);
float atan2SafeF(float y, float x);
