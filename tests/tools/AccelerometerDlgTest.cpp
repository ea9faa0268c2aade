// The accelerometer viewer against the virtual USBasp, its timer driven by
// the test, its message boxes answered by a recorder.
#include <gtest/gtest.h>

#include <vector>

#include <wx/stattext.h>

#include "support/BoxRecorder.h"
#include "support/DialogClose.h"
#include "support/LogCapture.h"
#include "tools/AccelerometerDlg.h"
#include "tools/ToolTexts.h"
#include "usbasp_sim/Sim.h"

namespace
{
class AccelerometerTest : public testing::Test
{
protected:
    void SetUp() override { usbasp_sim::Reset(); }
    void TearDown() override { delete dlg; }

    void Open()
    {
        dlg = new AccelerometerDlg(nullptr);
        dlg->Show();
    }
    void Tick()
    {
        wxTimerEvent event(*dlg->WxTimer1);
        dlg->ProcessWindowEvent(event);
    }
    // The high bytes of the three readings are what the firmware hands on.
    static void SetReading(int x, int y, int z)
    {
        usbasp_sim::SetAccel(static_cast<int16_t>(x * 256 + 0x7F), static_cast<int16_t>(y * 256),
                             static_cast<int16_t>(z * 256 + 0xFF));
    }
    std::vector<wxString> Values() const
    {
        return {dlg->WxStaticText2->GetLabel(), dlg->WxStaticText4->GetLabel(), dlg->WxStaticText6->GetLabel()};
    }
    static wxString Text(int value, int angle) { return wxString::Format(L"%d (%d\u00B0)", value, angle); }

    BoxRecorder recorder;
    AccelerometerDlg* dlg = nullptr;
};
}

TEST_F(AccelerometerTest, ShowsValueAndAngleOfEachAxis)
{
    Open();
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(dlg->GetTitle(), "Accelerometer Data Viewer");
    EXPECT_EQ(dlg->WxStaticText1->GetLabel(), "Acceleration X:");
    EXPECT_EQ(Values(), (std::vector<wxString>{"0", "0", "0"}));
    ASSERT_TRUE(dlg->WxTimer1->IsRunning());
    EXPECT_EQ(dlg->WxTimer1->GetInterval(), 100);

    const struct
    {
        int raw, shown, angle;
    } cases[] = {
        {100, 64, -90}, {64, 64, -90}, {63, 63, -79}, {32, 32, -30}, {1, 1, 0},
        {0, 0, 0},      {-1, -1, 0},   {-31, -31, 29}, {-62, -62, 89}, {-100, -62, 89},
    };
    const size_t n = WXSIZEOF(cases);
    for (size_t i = 0; i < n; ++i)
    {
        // Each axis gets another row, so a mixed-up axis shows.
        const auto& x = cases[i];
        const auto& y = cases[(i + 3) % n];
        const auto& z = cases[(i + 7) % n];
        SetReading(x.raw, y.raw, z.raw);
        Tick();
        EXPECT_EQ(Values(), (std::vector<wxString>{Text(x.shown, x.angle), Text(y.shown, y.angle),
                                                   Text(z.shown, z.angle)}))
            << "raw " << x.raw;
    }
    EXPECT_EQ(dlg->History().Samples().size(), n);
    EXPECT_EQ(dlg->History().Samples().back().value[0], cases[n - 1].shown);
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(AccelerometerTest, UnplugStopsWithOneMessageAndKeepsTheValues)
{
    Open();
    SetReading(32, 0, 64);
    Tick();
    usbasp_sim::SetFaults("unplug-after=0");
    LogCapture log; // the driver's record would be a second box
    Tick();
    EXPECT_TRUE(log.records.empty());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, MpuLostMessage().utf8_string());
    EXPECT_EQ(recorder.boxes[0].caption, "Error !");
    EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(dlg->WxTimer1->IsRunning());
    EXPECT_EQ(Values(), (std::vector<wxString>{Text(32, -30), Text(0, 0), Text(64, -90)}));
    Tick();
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

TEST_F(AccelerometerTest, NoProgrammerOrNoExtensionShowsNoReadings)
{
    const struct
    {
        const char* faults;
        wxString message;
    } cases[] = {
        {"no-device", NoUSBaspMessage()},
        {"no-extensions", "This USBasp does NOT support MPU6050 chip!"},
        {"unplug-after=0", "This USBasp does NOT support MPU6050 chip!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        recorder.boxes.clear();
        usbasp_sim::SetFaults(c.faults);
        SetReading(10, 20, 30);
        Open();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].message, c.message.utf8_string());
        EXPECT_EQ(recorder.boxes[0].caption, "Error !");
        EXPECT_TRUE(dlg->WxTimer1->IsRunning()) << "the timer runs before the programmer is opened";
        Tick();
        EXPECT_FALSE(dlg->WxTimer1->IsRunning());
        EXPECT_EQ(recorder.boxes.size(), 1u) << "the first tick stops without a second box";
        EXPECT_EQ(Values(), (std::vector<wxString>{"0", "0", "0"}));
        delete dlg;
        dlg = nullptr;
    }
}

TEST_F(AccelerometerTest, ClosingEndsTheModalLoopAndAFreshViewerStartsAgain)
{
    for (int round = 0; round < 2; ++round)
    {
        dlg = new AccelerometerDlg(nullptr);
        SetReading(round + 5, 0, 0);
        // The second round closes with Escape.
        CloseWhenShown(dlg, round == 1);
        EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(dlg->WxTimer1->IsRunning());
        delete dlg;
        dlg = nullptr;
        EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
    }
    EXPECT_TRUE(recorder.boxes.empty());
}
