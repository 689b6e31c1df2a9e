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

constexpr std::size_t row_bytes = 12;

constexpr std::size_t block_bytes = listing_block_bytes;
constexpr std::size_t block_rows = block_bytes / row_bytes;
static_assert(block_bytes % row_bytes == 0, "a row never straddles two blocks");

// A cell is a byte's four-character text followed by ", ". Cells are copied
// eight bytes at a time and advance the output by six.
constexpr std::size_t cell_text = 6;
constexpr std::size_t cell_copy = 8;

constexpr std::size_t prefix_length = 3;

// The longest row: prefix (3), 12 cells, less the last ", " (2), plus the
// longest row end ",", CR, LF (3).
constexpr std::size_t max_row_text = prefix_length + row_bytes * cell_text - 2 + 3;
static_assert(max_row_text == 76);

struct RowStyle {
    char prefix[prefix_length + 1];  // written before the first byte of each row
    bool comma_at_row_end;           // a row that more rows follow ends with ","
};

constexpr RowStyle c_array_rows = {"   ", true};
constexpr RowStyle db_rows = {"DB ", false};

unsigned char inbuf[block_bytes];
char outbuf[block_rows * max_row_text + cell_copy];
char cell[256][cell_copy];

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
char* LayCells(const unsigned char* in, std::size_t k, char* out)
{
    for (std::size_t j = 0; j < k; ++j)
        std::memcpy(out + j * cell_text, cell[in[j]], cell_copy);
    return out + k * cell_text - 2;
}

// Lays out the rows of one block of n bytes at out and returns the end of
// the text. last_block tells whether the listing ends with this block.
char* LayRows(const unsigned char* in, std::size_t n, bool last_block, const RowStyle& style,
              char* out)
{
    for (std::size_t r = 0; r < n; r += row_bytes) {
        const std::size_t k = std::min(row_bytes, n - r);
        std::memcpy(out, style.prefix, prefix_length);
        out += prefix_length;
        out = LayCells(in + r, k, out);
        const bool last_row = last_block && r + k == n;
        if (!last_row && style.comma_at_row_end)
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
        const std::size_t n = std::min(left, block_bytes);
        if (std::fread(inbuf, 1, n, srcfile) != n)
            return ListStatus::read_failed;
        left -= n;
        const char* end = LayRows(inbuf, n, left == 0, style, outbuf);
        const auto len = static_cast<std::size_t>(end - outbuf);
        if (std::fwrite(outbuf, 1, len, destfile) != len)
            return ListStatus::write_failed;
    }
    return ListStatus::ok;
}

// Whether every write to destfile so far went through.
ListStatus WritesSoFar(std::FILE* destfile)
{
    return std::ferror(destfile) ? ListStatus::write_failed : ListStatus::ok;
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

    const ListStatus rows = WriteRows(srcfile, destfile, flen, c_array_rows);
    if (rows != ListStatus::ok)
        return rows;
    fputstr(destfile, endstr);
    return WritesSoFar(destfile);
}

ListStatus WriteAsmListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                           bool closing_line)
{
    const ListStatus rows = WriteRows(srcfile, destfile, flen, db_rows);
    if (rows != ListStatus::ok)
        return rows;
    if (closing_line)
        fputstr(destfile, NEXTLINE);
    return WritesSoFar(destfile);
}
