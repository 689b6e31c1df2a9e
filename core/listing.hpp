// The two listing formats: a C array of unsigned char, and rows of DB
// directives. Both list 12 bytes to a row and end every line with NEXTLINE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The writers move the input in blocks of this many bytes, whole rows of 12,
// so that a block boundary changes nothing in the text.
constexpr std::size_t listing_block_bytes = 12 * 16384;

enum class ListStatus {
    ok,
    read_failed,   // a read failed, or the input ended before flen bytes
    write_failed,  // a write to the output failed
};

// Writes "unsigned char xxxxxx[flen] =", "{", the rows and "};" to destfile,
// reading flen bytes from srcfile. A count of 0 or less reads nothing and
// writes no row. The listing stops at the first failed read or write.
[[nodiscard]] ListStatus WriteCListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen);

// Writes the "DB " rows of flen bytes from srcfile to destfile, and one
// more NEXTLINE after them when closing_line is set. A count of 0 or less
// writes nothing.
[[nodiscard]] ListStatus WriteAsmListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                                         bool closing_line);

// The writer of this program's notation, defined beside its Byte2HexStr:
// WriteCListing for the C notation, WriteAsmListing for the DB notation
// (closing_line is for DB rows only).
[[nodiscard]] ListStatus WriteListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                                      bool closing_line);
