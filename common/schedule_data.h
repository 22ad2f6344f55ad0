// The schedule data set that every playback instance of this system uses: one time vector,
// `scheduleTimes` (518 points from 0.0 to 187.48999999999998), and two value vectors, the vehicle
// configuration (played back by holdPlayback) and the moment reference point in metres (played
// back by linearPlayback).
//
// Each is stored as one playback run, the 518 times immediately followed by the 518 values, as
// bindTimeTable expects.
#pragma once

#include "playback.h"

extern const double configurationPlayback[2 * kTimeTablePoints];
extern const double referencePointPlayback[2 * kTimeTablePoints];

inline const double* const scheduleTimes = configurationPlayback;
inline const double* const configurationSchedule = configurationPlayback + kTimeTablePoints;
inline const double* const referencePointSchedule = referencePointPlayback + kTimeTablePoints;
