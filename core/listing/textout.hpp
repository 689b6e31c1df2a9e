// What both listing formats are made of: the line end, the buffer of a
// byte's hex text, and fputstr, the plain text output.
#pragma once

#include <cstdio>

// The line end of every listing: CR LF.
extern const char NEXTLINE[3];

// The text of the byte converted last: four characters and a NUL.
extern char hexconvstr[5];

// Writes the NUL-terminated string str to f, without the NUL, one
// character at a time; an error stays in the stream's error flag. The
// listing writers do not use it: they lay their text out in blocks and
// write whole blocks (listing.cpp).
void fputstr(std::FILE* f, const char* str);
