#include "frame/DUZAvidFrm.h"

#include <wx/confbase.h>
#include <wx/statusbr.h>

#include "frame/AppealCounters.h"
#include "settings/ConfigStore.h"

namespace
{
// Each change is stored at once, so a crash or a killed program loses none.
void StoreCounter(const char* key, int32_t value)
{
    OpenConfigStore()->Write(key, static_cast<long>(value));
}
}

void PICProgFrm::IncrementRunCount()
{
    RunCount = IncrementedCounter(RunCount);
    StoreCounter(kRunCountKey, RunCount);
    ShowCounters();
}

void PICProgFrm::ResetRunCount()
{
    RunCount = 0;
    StoreCounter(kRunCountKey, RunCount);
    ShowCounters();
}

void PICProgFrm::SetPopupFreq(int32_t popupFreq)
{
    PopupFreq = popupFreq;
    StoreCounter(kPopupFreqKey, PopupFreq);
    ShowCounters();
}

void PICProgFrm::IncrementChipsBurnt()
{
    ChipsBurnt = IncrementedCounter(ChipsBurnt);
    StoreCounter(kChipsBurntKey, ChipsBurnt);
    ShowCounters();
    if (const std::optional<int32_t> popupFreq = PopupFreqStepAt(ChipsBurnt))
    {
        ResetRunCount();
        SetPopupFreq(*popupFreq);
    }
}

void PICProgFrm::ShowCounters()
{
    WxStatusBar->SetStatusText(CountersStatusText(ChipsBurnt, RunCount, PopupFreq), 3);
}
