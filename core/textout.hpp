// Hex byte text and the plain text output shared by both listing formats.
#pragma once

#include <cstdio>

// The line end of every listing: CR LF.
extern const char NEXTLINE[3];

// The text of the byte converted last: four characters and a NUL.
extern char hexconvstr[5];

// Writes the four-character hex text of zahl and a NUL into hexstr[0..4].
// A program is built with exactly one of the two notations:
//   C notation   0xAB   (notation_c.cpp)
//   DB notation  0ABh   (notation_db.cpp)
void Byte2HexStr(unsigned char zahl, char* hexstr);

// Writes the NUL-terminated string str to f, without the NUL. Errors are
// left in the stream's error flag, which the caller examines.
void fputstr(std::FILE* f, const char* str);
