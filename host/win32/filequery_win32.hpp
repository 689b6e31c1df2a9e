// What the Windows host units share beyond filequery.hpp. Defined in
// filequery_win32.cpp.
#pragma once

#include <windows.h>

#include <cstdio>

#include "filequery.hpp"

// The handle under a stream, or INVALID_HANDLE_VALUE for a stream with
// none.
[[nodiscard]] HANDLE HandleOf(std::FILE* f);

// The identity of the file or directory a path names, through links
// (follow) or not; false when it cannot be had.
[[nodiscard]] bool IdOfPath(const wchar_t* path, bool follow, FileId& id);

// Whether two identities the host told are one file. The file index
// decides, whatever the volume serial numbers say: wine gives one file
// the serial of the drive letter its path went through (C: and Z:), and
// 0 for a handle whose name has gone or one a Unix shell handed over. Two
// files on two volumes with one index are taken as one; refusing them
// costs a message, where writing over the input would cost the input.
[[nodiscard]] constexpr bool SameFileIndex(const FileId& a, const FileId& b)
{
    return a.index == b.index;
}
