#pragma once

#include <string>

namespace usbasp_sim
{

// Writes `data` to a temporary file beside `path` and renames it over
// `path`, so a reader never sees half a file. On failure the old file is
// left as it was and `error` says why.
bool ReplaceFile(const std::string& path, const std::string& data, std::string& error);

}
