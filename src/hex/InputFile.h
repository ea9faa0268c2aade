#pragma once

#include <cstddef>

#include <wx/string.h>

#include "misc/BoundedRead.h"

// The largest file read for a memory: the largest chip's flash (256 KiB) as
// Intel HEX of one-byte records is under 4 MiB, and an ELF file carries its
// debug sections besides; a file past this is no program for any chip.
constexpr size_t kMaxMemoryFileBytes = 64 * 1024 * 1024;

// Why a file the user named cannot be read as a memory's file: empty when it
// is a regular file of at most kMaxMemoryFileBytes that can be opened, or
// when it does not exist (`missing` set: the caller says "not found" its own
// way). Otherwise one line saying what it is (a folder or device, too large,
// or the system's reason). A pipe is not waited on.
wxString InputFileProblem(const wxString& path, bool* missing = nullptr);

// The same problems as the reason for a BoundedRead that did not read.
wxString InputFileProblem(const BoundedRead& read);
