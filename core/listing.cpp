#include "listing.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "textout.hpp"

// The opening text of the C listing: "unsigned char xxxxxx[" (21), the count
// (at most 11), "] =" (3), CR LF, "{", CR LF, and a NUL: 41 characters.
char filelenstr[12];
char begstr[41];
const char endstr[5] = {'}', ';', '\r', '\n', '\0'};

namespace {

constexpr std::size_t ROWBYTES = 12;

constexpr std::size_t BLOCKBYTES = LISTINGBLOCKBYTES;
constexpr std::size_t BLOCKROWS = BLOCKBYTES / ROWBYTES;
static_assert(BLOCKBYTES % ROWBYTES == 0, "a row never straddles two blocks");

// A cell is a byte's four-character text followed by ", ". Cells are copied
// eight bytes at a time and advance the output by six.
constexpr std::size_t CELLTEXT = 6;
constexpr std::size_t CELLCOPY = 8;

constexpr std::size_t PREFIXLEN = 3;

// The longest row: prefix (3), 12 cells, less the last ", " (2), plus the
// longest row end ",", CR, LF (3).
constexpr std::size_t MAXROWTEXT = PREFIXLEN + ROWBYTES * CELLTEXT - 2 + 3;
static_assert(MAXROWTEXT == 76);

struct RowStyle {
    char prefix[PREFIXLEN + 1];  // written before the first byte of each row
    bool commaatrowend;          // a row that more rows follow ends with ","
};

constexpr RowStyle CROWS = {"   ", true};
constexpr RowStyle DBROWS = {"DB ", false};

unsigned char inbuf[BLOCKBYTES];
char outbuf[BLOCKROWS * MAXROWTEXT + CELLCOPY];
char cell[256][CELLCOPY];

// Fills the cell table from this program's notation of Byte2HexStr.
void FillCells()
{
    for (unsigned v = 0; v < 256; ++v) {
        Byte2HexStr(static_cast<unsigned char>(v), hexconvstr);
        std::memcpy(cell[v], hexconvstr, 4);
        cell[v][4] = ',';
        cell[v][5] = ' ';
        cell[v][6] = '\0';
        cell[v][7] = '\0';
    }
}

// Lays out the cells of k bytes at out and returns the end of the text,
// less the ", " after the last cell.
template <std::size_t K>
char* LayCells(const unsigned char* in, std::size_t k, char* out)
{
    if constexpr (K != 0)
        k = K;  // a full row: the loop has a fixed length
    for (std::size_t j = 0; j < k; ++j)
        std::memcpy(out + j * CELLTEXT, cell[in[j]], CELLCOPY);
    return out + k * CELLTEXT - 2;
}

// Lays out the rows of one block of n bytes at out and returns the end of
// the text. lastblock tells whether the listing ends with this block.
char* LayRows(const unsigned char* in, std::size_t n, bool lastblock,
              const RowStyle& style, char* out)
{
    for (std::size_t r = 0; r < n; r += ROWBYTES) {
        const std::size_t k = std::min(ROWBYTES, n - r);
        std::memcpy(out, style.prefix, PREFIXLEN);
        out += PREFIXLEN;
        out = k == ROWBYTES ? LayCells<ROWBYTES>(in + r, k, out) : LayCells<0>(in + r, k, out);
        const bool lastrow = lastblock && r + k == n;
        if (!lastrow && style.commaatrowend)
            *out++ = ',';
        *out++ = NEXTLINE[0];
        *out++ = NEXTLINE[1];
    }
    return out;
}

// Reads flen bytes from srcfile and writes their rows to destfile.
ListStatus WriteRows(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                     const RowStyle& style)
{
    FillCells();
    // left counts down, so no count up to the largest value can wrap.
    std::size_t left = flen > 0 ? static_cast<std::size_t>(flen) : 0;
    while (left > 0) {
        const std::size_t n = std::min(left, BLOCKBYTES);
        if (std::fread(inbuf, 1, n, srcfile) != n)
            return ListStatus::readfailed;
        left -= n;
        const char* end = LayRows(inbuf, n, left == 0, style, outbuf);
        const auto len = static_cast<std::size_t>(end - outbuf);
        if (std::fwrite(outbuf, 1, len, destfile) != len)
            return ListStatus::writefailed;
    }
    return ListStatus::ok;
}

ListStatus WriteStatus(std::FILE* destfile)
{
    return std::ferror(destfile) ? ListStatus::writefailed : ListStatus::ok;
}

}  // namespace

ListStatus WriteCListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen)
{
    const auto conv = std::to_chars(filelenstr, filelenstr + sizeof filelenstr - 1, flen);
    *conv.ptr = '\0';
    std::strcpy(begstr, "unsigned char xxxxxx[");
    std::strcat(begstr, filelenstr);
    std::strcat(begstr, "] =");
    std::strcat(begstr, NEXTLINE);
    std::strcat(begstr, "{");
    std::strcat(begstr, NEXTLINE);
    fputstr(destfile, begstr);

    const ListStatus rows = WriteRows(srcfile, destfile, flen, CROWS);
    if (rows != ListStatus::ok)
        return rows;
    fputstr(destfile, endstr);
    return WriteStatus(destfile);
}

ListStatus WriteAsmListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                           bool closingline)
{
    const ListStatus rows = WriteRows(srcfile, destfile, flen, DBROWS);
    if (rows != ListStatus::ok)
        return rows;
    if (closingline)
        fputstr(destfile, NEXTLINE);
    return WriteStatus(destfile);
}
