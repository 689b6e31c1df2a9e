// The two notations of the hex byte text, each with the listing format
// that goes with it. A program is built with exactly one of the two units
// and names its record in its own entry module:
//   notation_c.cpp   C notation "0xAB": Byte2HexStr, WriteCListing and
//                    c_notation, the C array
//   notation_db.cpp  DB notation "0ABh": Byte2HexStr, WriteAsmListing and
//                    db_notation, the rows of DB directives
// Naming the record of the other notation fails at link time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "listing.hpp"
#include "textout.hpp"

// Writes the four-character hex text of zahl and a NUL into hexstr[0..4],
// in the notation of the unit the program is built with.
void Byte2HexStr(unsigned char zahl, char* hexstr);

// What the run needs of a program's notation.
struct Notation {
    // Writes the listing of flen bytes from srcfile to destfile, its rows
    // laid as layouts chooses; closing_line is for DB rows only.
    ListStatus (*write)(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                        bool closing_line, const RowLayoutChoice& layouts);
    // The length in bytes of what write writes for flen, known before the
    // first byte is written.
    std::uint64_t (*length)(std::int32_t flen, bool closing_line);
};

// notation_c.cpp: the C array listing, in the C notation.
[[nodiscard]] ListStatus WriteCListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                                       const RowLayoutChoice& layouts);
extern const Notation c_notation;

// notation_db.cpp: the DB rows, in the DB notation.
[[nodiscard]] ListStatus WriteAsmListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                                         bool closing_line, const RowLayoutChoice& layouts);
extern const Notation db_notation;

// The record of the notation a binary is built with, for the sources built
// once per notation (tests, fuzz targets, benchmarks), which
// binlist_notation() tells through BINLIST_DB_NOTATION. A program names
// its own record instead.
#ifdef BINLIST_DB_NOTATION
#if BINLIST_DB_NOTATION
inline const Notation& built_notation = db_notation;
#else
inline const Notation& built_notation = c_notation;
#endif
#endif
