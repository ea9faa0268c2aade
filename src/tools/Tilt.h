#pragma once

#include <wx/string.h>

// Tilt of one accelerometer axis from the high byte of its reading, where
// 64 is 1 g in the positive direction and -62 is 1 g in the negative one.

// The reading limited to -62..64.
int ClampAccel(int value);
// The angle in whole degrees (truncated toward zero) of a clamped reading:
// acos(v / 64 or v / 62) x 57.29 - 90.
int TiltAngle(int clamped);
// The text the viewer shows for a reading: "32 (-30°)", clamped.
wxString AxisText(int value);
