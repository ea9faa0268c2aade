#pragma once

#include <cstdio>

#include <wx/string.h>

#include "AvrdudeLine.h"

// Carries out an avrdude command line through the program's engine: the
// chip is checked against -p, the -U operations run in their order (those
// that can share one connection share it), and the fuse guard judges every
// fuse write before anything is written. Messages go to `err` in avrdude's
// shape; data read into "-" goes to `out`, data written from "-" comes from
// `in`. Returns 0 on success and 1 on any failure.
int RunAvrdudeLine(const AvrdudeLine& line, const wxString& chipDatabase, std::FILE* in, std::FILE* out,
                   std::FILE* err);
