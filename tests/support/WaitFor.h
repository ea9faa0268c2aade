#pragma once

#include <functional>

#include <wx/app.h>
#include <wx/utils.h>

namespace testenv
{
// Waits until the condition holds, letting events run; false after a while.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && !condition(); ++i)
    {
        wxYield();
        wxMilliSleep(10);
    }
    return condition();
}
}
