#include "frame/DUZAvidFrm.h"

// Loading, saving and watching HEX files come with the HEX file support.
void PICProgFrm::OnOpenFlash(wxCommandEvent&) {}

void PICProgFrm::OnOpenEEPROM(wxCommandEvent&) {}

void PICProgFrm::OnOpenRecent(wxCommandEvent&) {}

void PICProgFrm::OnSave(wxCommandEvent&) {}

void PICProgFrm::OnFileWatchTimer(wxTimerEvent&) {}
