#include "frame/DUZAvidFrm.h"

// The read, write and erase commands run their tasks through the progress
// dialog and come with it.
void PICProgFrm::OnReadFlash(wxCommandEvent&) {}

void PICProgFrm::OnReadEEPROM(wxCommandEvent&) {}

void PICProgFrm::OnReadAll(wxCommandEvent&) {}

void PICProgFrm::OnWriteFlash(wxCommandEvent&) {}

void PICProgFrm::OnWriteEEPROM(wxCommandEvent&) {}

void PICProgFrm::OnWriteAll(wxCommandEvent&) {}

void PICProgFrm::OnChipErase(wxCommandEvent&) {}

void PICProgFrm::OnModeISP(wxCommandEvent&)
{
    m_nMode = 0;
    ShowMode();
}

void PICProgFrm::OnModeZIF(wxCommandEvent&)
{
    m_nMode = 1;
    ShowMode();
}
