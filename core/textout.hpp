// The line end, the hex byte text's buffer and the plain text output
// shared by both listing formats.
#pragma once

#include <cstdio>

// The line end of every listing: CR LF.
extern const char NEXTLINE[3];

// The text of the byte converted last: four characters and a NUL.
extern char hexconvstr[5];

// Writes the NUL-terminated string str to f, without the NUL. Errors are
// left in the stream's error flag, which the caller examines.
void fputstr(std::FILE* f, const char* str);
