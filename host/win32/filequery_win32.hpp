// What the Windows host units share beyond filequery.hpp. Defined in
// filequery_win32.cpp.
#pragma once

#include <windows.h>

#include <cstdio>

#include "filequery.hpp"

// The handle under a stream, or INVALID_HANDLE_VALUE for a stream with
// none.
[[nodiscard]] HANDLE HandleOf(std::FILE* f);
