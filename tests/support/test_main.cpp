// Main of the console tests: wxWidgets' base library is initialised, HOME is
// a temporary folder, and a wx assertion fails the running test.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/TestEnv.h"

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& func,
                  const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << func.utf8_str() << ": "
                                          << cond.utf8_str() << " " << msg.utf8_str();
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    testenv::IsolateHome();
    int result = 2;
    {
        wxInitializer wx;
        if (!wx.IsOk())
            return 2;
        wxSetAssertHandler(FailOnAssert);
        result = RUN_ALL_TESTS();
    }
    testenv::RemoveHome();
    return result;
}
