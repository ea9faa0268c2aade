#pragma once

#include <string>

#include "Target.h"

namespace usbasp_sim
{

enum class LoadResult { Loaded, Missing, Damaged, OtherChip };

// The chip's memories, fuses and lock byte in a file that survives the
// process. Saving writes a temporary file and renames it over the old one.
LoadResult LoadState(const std::string& path, Target& target);
bool SaveState(const std::string& path, const Target& target, std::string& error);

}
