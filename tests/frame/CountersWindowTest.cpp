// The donation appeal's counters as the main window keeps them: loaded with
// its state, counted at each start and for each verified chip, stored at once.
#include "FrameFixture.h"

#include <wx/confbase.h>
#include <wx/statusbr.h>

#include "settings/ConfigStore.h"

namespace frametest
{
namespace
{
class Counters : public FrameTest
{
protected:
    void SetUp() override { Build(kThreeChips); }

    void Restart()
    {
        frame->Close(true);
        wxTheApp->ProcessIdle();
        frame = new PICProgFrm(nullptr);
    }

    // The window's counters, what the store holds and the status field agree.
    void ExpectCounters(int32_t chips, int32_t runs, int32_t freq, int line)
    {
        SCOPED_TRACE(testing::Message() << "checked at line " << line);
        EXPECT_EQ(frame->GetChipsBurnt(), chips);
        EXPECT_EQ(frame->GetRunCount(), runs);
        EXPECT_EQ(frame->GetPopupFreq(), freq);
        const auto store = OpenConfigStore();
        EXPECT_EQ(store->ReadLong("/State/ChipsBurnt", 0), chips);
        EXPECT_EQ(store->ReadLong("/State/RunCount", 0), runs);
        EXPECT_EQ(store->ReadLong("/State/PopupFreq", 999), freq);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3),
                  wxString::Format("N:%06d RC:%d F:%d", chips, runs, freq));
    }
};

TEST_F(Counters, FirstStartCountsItselfAndStoresTheCount)
{
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3), "N:000000 RC:1 F:999");
    ExpectCounters(0, 1, 999, __LINE__);
    EXPECT_TRUE(OpenConfigStore()->HasEntry("/State/RunCount"));

    Restart();
    ExpectCounters(0, 2, 999, __LINE__);
}

TEST_F(Counters, StoredStartCountBeyondTheIntervalStartsOver)
{
    const struct
    {
        long runCount;
        long popupFreq;
        int32_t runsAfterStart;
    } cases[] = {
        {1000, 999, 1},
        {998, 999, 999},
        {-5, 999, 1},
        {7, 5, 1},
    };
    for (const auto& c : cases)
    {
        {
            const auto store = OpenConfigStore();
            store->Write("/State/RunCount", c.runCount);
            store->Write("/State/PopupFreq", c.popupFreq);
            store->Write("/State/ChipsBurnt", 30L);
        }
        Restart();
        ExpectCounters(30, c.runsAfterStart, static_cast<int32_t>(c.popupFreq), __LINE__);
    }
}

TEST_F(Counters, ChipCountShortensTheIntervalAtItsSteps)
{
    // Starts counted, then chips burnt; the counters afterwards. Between
    // the steps only the chip count moves, and after the last step the
    // interval never changes again.
    const struct
    {
        int starts;
        int chips;
        int32_t chipsBurnt;
        int32_t runCount;
        int32_t popupFreq;
    } stages[] = {
        {2, 24, 24, 3, 999}, {0, 1, 25, 0, 5}, {1, 24, 49, 1, 5},    {0, 1, 50, 0, 3},
        {1, 49, 99, 1, 3},   {0, 1, 100, 0, 2}, {1, 150, 250, 1, 2},
    };
    for (const auto& s : stages)
    {
        SCOPED_TRACE(testing::Message() << "after " << s.chipsBurnt << " chips");
        for (int i = 0; i < s.starts; ++i)
            frame->IncrementRunCount();
        for (int i = 0; i < s.chips; ++i)
            frame->IncrementChipsBurnt();
        ExpectCounters(s.chipsBurnt, s.runCount, s.popupFreq, __LINE__);
    }

    Restart();
    ExpectCounters(250, 2, 2, __LINE__);
}

// Counters at the largest value stay there instead of wrapping round.
TEST_F(Counters, CountersStopAtTheLargestValue)
{
    {
        const auto store = OpenConfigStore();
        store->Write("/State/RunCount", 2147483647L);
        store->Write("/State/PopupFreq", 2147483647L);
        store->Write("/State/ChipsBurnt", 2147483647L);
    }
    Restart();
    ExpectCounters(2147483647, 2147483647, 2147483647, __LINE__);
    frame->IncrementChipsBurnt();
    frame->IncrementRunCount();
    ExpectCounters(2147483647, 2147483647, 2147483647, __LINE__);
}

TEST_F(Counters, IntervalAndResetAreStoredAtOnce)
{
    frame->SetPopupFreq(4);
    ExpectCounters(0, 1, 4, __LINE__);
    frame->ResetRunCount();
    ExpectCounters(0, 0, 4, __LINE__);
}
}
}
