#include "session/FuseValues.h"

#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "misc/NumberParse.h"
#include "tasks/TaskRequest.h"

bool ParseFuseByte(const wxString& text, uint8_t* value)
{
    long parsed = 0;
    if (!ParseBaseN(text, 16, &parsed))
        return false;
    *value = static_cast<uint8_t>(parsed & 0xFF);
    return true;
}

wxString InvalidFuseMessage(FuseBoxIndex box)
{
    static const char* const messages[FUSE_BOX_COUNT] = {
        wxTRANSLATE("Invalid Value for Low Fuse Byte !"),
        wxTRANSLATE("Invalid Value for High Fuse Byte !"),
        wxTRANSLATE("Invalid Value for Extended Fuse Byte !"),
        wxTRANSLATE("Invalid Value for Lock Byte !"),
    };
    return wxGetTranslation(messages[box]);
}

bool CollectFuseRequest(const FuseBox (&boxes)[FUSE_BOX_COUNT], TaskRequest& request,
                        wxString* message)
{
    struct Target
    {
        uint8_t* value;
        bool* write;
    };
    const Target targets[FUSE_BOX_COUNT] = {
        {&request.m_nLowFuse, &request.m_bWriteLowFuse},
        {&request.m_nHighFuse, &request.m_bWriteHighFuse},
        {&request.m_nExtFuse, &request.m_bWriteExtFuse},
        {&request.m_nLockByte, &request.m_bWriteLockByte},
    };

    for (int i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        const Target& target = targets[i];
        if (!boxes[i].ticked)
        {
            *target.write = false;
            continue;
        }
        uint8_t value = 0;
        if (!ParseFuseByte(boxes[i].text, &value))
        {
            *message = InvalidFuseMessage(static_cast<FuseBoxIndex>(i));
            return false;
        }
        *target.value = value;
        *target.write = true;
    }
    return true;
}

FuseBoxTexts FuseTextsAfterRead(const CAVRChip& chip, const TaskRequest& result)
{
    FuseBoxTexts texts;
    if (!result.m_bDataValid)
    {
        texts.low = texts.high = texts.ext = texts.lock = wxString("--");
        texts.calibration = wxString("--------");
        return texts;
    }
    const auto byte = [](uint8_t value) { return wxString::Format("%02X", value); };
    if (chip.m_bLowFuse)
        texts.low = byte(result.m_nLowFuse);
    if (chip.m_bHighFuse)
        texts.high = byte(result.m_nHighFuse);
    if (chip.m_bExtFuse)
        texts.ext = byte(result.m_nExtFuse);
    if (chip.m_bLockByte)
        texts.lock = byte(result.m_nLockByte);
    if (chip.m_bCalibration)
        texts.calibration = wxString::Format("%08X", result.m_nCalibration);
    return texts;
}
