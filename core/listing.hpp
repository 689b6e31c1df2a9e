// The two listing formats: a C array of unsigned char, and rows of DB
// directives. Both list row_bytes bytes to a row and end every line with
// NEXTLINE. The fixed texts of a row are defined once in rowlayout.hpp,
// the C array's opening and closing texts in listing.cpp: the writers lay
// them, and the length formulas are built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "rowlayout.hpp"

// The writers read the input in blocks of listing_block_bytes, whole
// rows, and hand the output to the kernel in blocks of exactly
// listing_write_bytes, but for the last, each straight from the buffer it
// was laid out in.
constexpr std::size_t listing_block_bytes = row_bytes * 8192;
constexpr std::size_t listing_write_bytes = 512 * 1024;

// The C array's opening text, filled by CArrayOpening: the decimal text
// of the count, and the whole opening with it.
extern char filelenstr[12];
extern char begstr[41];

// The texts around the rows: the C array's opening for flen (filling
// filelenstr and begstr) and its closing, and the DB rows' closing, one
// more NEXTLINE where closing_line is set.
[[nodiscard]] std::string_view CArrayOpening(std::int32_t flen);
[[nodiscard]] std::string_view CArrayClosing();
[[nodiscard]] std::string_view DbRowsClosing(bool closing_line);

enum class ListStatus {
    ok,
    read_failed,   // a read failed, or the input ended before flen bytes
    write_failed,  // a write to the output failed
};

// Writes "unsigned char xxxxxx[flen] =", "{", the rows and "};" to destfile,
// reading flen bytes from srcfile, each byte's text from byte_text. A
// count of 0 or less reads nothing and writes no row. The listing stops at
// the first failed read or write; a short write goes on where it stopped,
// and a read or write interrupted by a signal is repeated. destfile is
// best unbuffered: the writers hand it whole blocks. The rows are laid
// as layouts chooses (fastest_row_layout for the programs).
[[nodiscard]] ListStatus WriteCArray(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                                     std::int32_t flen, const RowLayoutChoice& layouts);

// Writes the "DB " rows of flen bytes from srcfile to destfile, each
// byte's text from byte_text, and one more NEXTLINE after them when
// closing_line is set. A count of 0 or less writes nothing.
[[nodiscard]] ListStatus WriteDbRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                                     std::int32_t flen, bool closing_line,
                                     const RowLayoutChoice& layouts);

// The length in bytes of what each writes for flen, known before the
// first byte is written.
[[nodiscard]] std::uint64_t CListingBytes(std::int32_t flen);
[[nodiscard]] std::uint64_t AsmListingBytes(std::int32_t flen, bool closing_line);
