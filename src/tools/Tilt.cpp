#include "tools/Tilt.h"

#include <cmath>

int ClampAccel(int value)
{
    return value > 64 ? 64 : value < -62 ? -62 : value;
}

int TiltAngle(int clamped)
{
    const double ratio = clamped >= 1 ? clamped / 64.0 : clamped / 62.0;
    // 57.29 degrees a radian, as the readings have always been shown.
    return static_cast<int>(std::acos(ratio) * 57.29 - 90.0);
}

wxString AxisText(int value)
{
    const int clamped = ClampAccel(value);
    return wxString::Format(L"%d (%d\u00B0)", clamped, TiltAngle(clamped));
}
