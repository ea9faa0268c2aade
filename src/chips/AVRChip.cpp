#include "chips/AVRChip.h"

#include <wx/arrimpl.cpp>

WX_DEFINE_OBJARRAY(CAVRChipArray);
