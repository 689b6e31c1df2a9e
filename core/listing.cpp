#include "listing.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "rowlayout.hpp"
#include "textout.hpp"

namespace {

// The fixed texts of both formats, defined once: the writers lay them, and
// the length formulas at the end of this file are built from them.
//
// The C array's opening text is c_opening_start, the count in decimal,
// c_after_count, NEXTLINE, c_open_brace and NEXTLINE; its closing text is
// endstr.
constexpr std::string_view c_opening_start = "unsigned char xxxxxx[";
constexpr std::string_view c_after_count = "] =";
constexpr std::string_view c_open_brace = "{";
// In a row, each byte's text but the last is followed by byte_separator;
// in the C array a row that more rows follow ends with row_comma; every
// row ends with NEXTLINE.
constexpr std::size_t byte_text_length = sizeof hexconvstr - 1;
constexpr std::string_view byte_separator = ", ";
constexpr std::string_view row_comma = ",";
constexpr std::size_t line_end_length = sizeof NEXTLINE - 1;
constexpr std::size_t prefix_length = 3;

struct RowStyle {
    char prefix[prefix_length + 1];  // written before the first byte of each row
    bool comma_at_row_end;           // a row that more rows follow ends with row_comma
};

constexpr RowStyle c_array_rows = {"   ", true};
constexpr RowStyle db_rows = {"DB ", false};

}  // namespace

char filelenstr[12];
char begstr[c_opening_start.size() + sizeof filelenstr - 1 + c_after_count.size() +
            c_open_brace.size() + 2 * line_end_length + 1];
const char endstr[5] = "};\r\n";
static_assert(sizeof begstr == 41, "the longest opening text and its NUL");

namespace {

constexpr std::size_t block_bytes = listing_block_bytes;
constexpr std::size_t write_bytes = listing_write_bytes;
static_assert(block_bytes % row_bytes == 0, "a row never straddles two blocks");

// A cell is a byte's text followed by the separator. Cells are copied eight
// bytes at a time and advance the output by cell_text.
constexpr std::size_t cell_text = byte_text_length + byte_separator.size();
constexpr std::size_t cell_copy = 8;
static_assert(cell_text <= cell_copy);

// The longest row: its prefix, its cells less the last separator, the
// comma and the line end.
constexpr std::size_t max_row_text = prefix_length + row_bytes * cell_text - byte_separator.size() +
                                     row_comma.size() + line_end_length;
static_assert(max_row_text == 76);
static_assert(max_row_text + 1 <= frame_bytes, "a frame holds a row and the byte before it");

// The input block, with room for a vector load of its last row, which
// reads 4 bytes past it.
alignas(64) unsigned char inbuf[block_bytes + 16];
// The output: room before it for a frame that begins before its row, one
// write's worth, and room past it for the rows laid beyond a write and the
// run of the last frame.
constexpr std::size_t headroom = 16;
alignas(64) char outspace[headroom + write_bytes + max_row_text + frame_bytes + 16];
char* const outbuf = outspace + headroom;

char cell[256][cell_copy];

// A build for measurements may fix the layout (BINLIST_FIXED_ROW_LAYOUT).
#ifdef BINLIST_FIXED_ROW_LAYOUT
bool layout_forced = true;
RowLayout forced_layout = RowLayout::BINLIST_FIXED_ROW_LAYOUT;
#else
bool layout_forced = false;
RowLayout forced_layout = RowLayout::scalar;
#endif

// Fills the cell table from a notation's Byte2HexStr.
void FillCells(ByteText byte_text)
{
    for (unsigned v = 0; v < 256; ++v) {
        byte_text(static_cast<unsigned char>(v), hexconvstr);
        std::memset(cell[v], 0, cell_copy);
        std::memcpy(cell[v], hexconvstr, byte_text_length);
        std::memcpy(cell[v] + byte_text_length, byte_separator.data(), byte_separator.size());
    }
}

// Lays out the cells of k bytes at out and returns the end of the text,
// less the ", " after the last cell.
char* LayCells(const unsigned char* in, std::size_t k, char* out)
{
    for (std::size_t j = 0; j < k; ++j)
        std::memcpy(out + j * cell_text, cell[in[j]], cell_copy);
    return out + k * cell_text - byte_separator.size();
}

// Lays out one row of k bytes at out and returns the end of its text.
// last_row tells whether the listing ends with it.
char* LayRow(const unsigned char* in, std::size_t k, bool last_row, const RowStyle& style,
             char* out)
{
    std::memcpy(out, style.prefix, prefix_length);
    out = LayCells(in, k, out + prefix_length);
    if (!last_row && style.comma_at_row_end)
        *out++ = row_comma[0];
    *out++ = NEXTLINE[0];
    *out++ = NEXTLINE[1];
    return out;
}

char* LayScalarRows(const unsigned char* in, std::size_t rows, const RowStyle& style, char* out)
{
    for (std::size_t r = 0; r < rows; ++r)
        out = LayRow(in + r * row_bytes, row_bytes, false, style, out);
    return out;
}

// Works out the frames of the vector layouts from the scalar layout of a
// few rows: where the digits of each byte stand, and the fixed text.
void FillRowFrames(const RowStyle& style, RowFrames& f)
{
    unsigned char probe[2 * row_bytes] = {};
    // A cell is copied whole, so the text may run two bytes past its end.
    char zero[2 * max_row_text + cell_copy], one[max_row_text + cell_copy];
    f.row_length = static_cast<std::size_t>(LayScalarRows(probe, 2, style, zero) - zero) / 2;

    // The digits of byte j are where a row with byte j set differs from a
    // row of zeros.
    std::size_t high[row_bytes], low[row_bytes];
    for (std::size_t j = 0; j < row_bytes; ++j) {
        for (const int value : {0x10, 0x01}) {
            probe[j] = static_cast<unsigned char>(value);
            LayScalarRows(probe, 1, style, one);
            probe[j] = 0;
            std::size_t at = 0;
            while (at + 1 < f.row_length && one[at] == zero[at])
                ++at;
            (value == 0x10 ? high : low)[j] = at;
        }
    }
    f.frame_shift = high[0] % 2;
    f.first_digit = high[0] + f.frame_shift;
    for (unsigned v = 0; v < 16; ++v) {
        probe[0] = static_cast<unsigned char>(v);
        LayScalarRows(probe, 1, style, one);
        f.digits[v] = one[low[0]];
    }
    probe[0] = 0;

    for (std::size_t i = 0; i < frame_bytes; ++i) {
        // The byte before a row is the end of a line: of the row before it,
        // or of the opening text.
        const std::size_t at = i - f.frame_shift;
        f.frame[i] = i < f.frame_shift ? NEXTLINE[1] : zero[at];
        f.from_low[i] = f.from_high[i] = -128;
    }
    for (std::size_t j = 0; j < row_bytes; ++j) {
        for (const std::size_t at : {high[j], low[j]}) {
            const std::size_t i = at + f.frame_shift;
            const auto pick = static_cast<std::int8_t>(2 * (j % 8) + (at == low[j]));
            (j < 8 ? f.from_low : f.from_high)[i] = pick;
            f.frame[i] = 0;
        }
    }
}

// Whether lay gives the scalar layout's text, for every byte value in
// every column of a row.
bool LaysAsScalar(LayFullRows lay, const RowFrames& f, const RowStyle& style)
{
    constexpr std::size_t rows = 256;
    static unsigned char in[rows * row_bytes + 16];
    static char scalar[rows * max_row_text + cell_copy];
    static char vector[headroom + rows * max_row_text + frame_bytes];
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < row_bytes; ++j)
            in[r * row_bytes + j] = static_cast<unsigned char>(r + 17 * j);
    const auto length = static_cast<std::size_t>(LayScalarRows(in, rows, style, scalar) - scalar);
    vector[headroom - 1] = NEXTLINE[1];
    return lay(f, in, rows, vector + headroom) == vector + headroom + length &&
           std::memcmp(scalar, vector + headroom, length) == 0;
}

LayFullRows Usable(RowLayout layout, const RowFrames& f, const RowStyle& style)
{
    const LayFullRows lay = VectorLayout(layout, f);
    return lay != nullptr && LaysAsScalar(lay, f, style) ? lay : nullptr;
}

// The layout the writers use for style, in chosen, and its vector layout;
// nullptr for the scalar one.
LayFullRows ChosenLayout(const RowFrames& f, const RowStyle& style, RowLayout& chosen)
{
    if (layout_forced) {
        chosen = forced_layout;
        return Usable(forced_layout, f, style);
    }
    for (const RowLayout layout : {RowLayout::avx2, RowLayout::ssse3, RowLayout::sse2}) {
        if (const LayFullRows lay = Usable(layout, f, style)) {
            chosen = layout;
            return lay;
        }
    }
    chosen = RowLayout::scalar;
    return nullptr;
}

bool WriteOutbuf(std::FILE* destfile, std::size_t n)
{
    return std::fwrite(outbuf, 1, n, destfile) == n;
}

// Reads flen bytes from srcfile and writes the opening text, their rows
// and the closing text to destfile, in writes of write_bytes.
ListStatus WriteRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                     const RowStyle& style, const char* opening, const char* closing)
{
    FillCells(byte_text);
    RowFrames frames;
    FillRowFrames(style, frames);
    RowLayout chosen;
    const LayFullRows lay = ChosenLayout(frames, style, chosen);

    std::size_t fill = std::strlen(opening);
    std::memcpy(outbuf, opening, fill);
    // left counts down, so no count up to the largest value can wrap.
    std::size_t left = flen > 0 ? static_cast<std::size_t>(flen) : 0;
    while (left > 0) {
        const std::size_t n = std::min(left, block_bytes);
        if (std::fread(inbuf, 1, n, srcfile) != n)
            return ListStatus::read_failed;
        left -= n;
        // Every row but the listing's last is a full row that more rows
        // follow; the last, full or not, is laid apart.
        const std::size_t last = left == 0 ? (n % row_bytes != 0 ? n % row_bytes : row_bytes) : 0;
        std::size_t rows = (n - last) / row_bytes;
        const unsigned char* in = inbuf;
        while (rows > 0) {
            const std::size_t room =
                (write_bytes - fill + frames.row_length - 1) / frames.row_length;
            const std::size_t r = std::min(rows, room);
            char* const end = lay != nullptr ? lay(frames, in, r, outbuf + fill)
                                             : LayScalarRows(in, r, style, outbuf + fill);
            fill = static_cast<std::size_t>(end - outbuf);
            in += r * row_bytes;
            rows -= r;
            if (fill >= write_bytes) {
                if (!WriteOutbuf(destfile, write_bytes))
                    return ListStatus::write_failed;
                fill -= write_bytes;
                std::memcpy(outbuf, outbuf + write_bytes, fill);
            }
        }
        if (last != 0)
            fill = static_cast<std::size_t>(LayRow(in, last, true, style, outbuf + fill) - outbuf);
    }
    if (fill != 0 && !WriteOutbuf(destfile, fill))
        return ListStatus::write_failed;
    fputstr(destfile, closing);
    return std::ferror(destfile) ? ListStatus::write_failed : ListStatus::ok;
}

}  // namespace

ListStatus WriteCArray(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen)
{
    const auto conv = std::to_chars(filelenstr, filelenstr + sizeof filelenstr - 1, flen);
    *conv.ptr = '\0';
    std::strcpy(begstr, c_opening_start.data());
    std::strcat(begstr, filelenstr);
    std::strcat(begstr, c_after_count.data());
    std::strcat(begstr, NEXTLINE);
    std::strcat(begstr, c_open_brace.data());
    std::strcat(begstr, NEXTLINE);
    // The opening text goes out in the first write, with the first rows.
    return WriteRows(byte_text, srcfile, destfile, flen, c_array_rows, begstr, endstr);
}

ListStatus WriteDbRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen, bool closing_line)
{
    return WriteRows(byte_text, srcfile, destfile, flen, db_rows, "", closing_line ? NEXTLINE : "");
}

namespace {

// The length of the rows of flen bytes, from the fixed texts above: each
// row has its prefix and a line end, each byte its text, each byte but the
// last of its row a separator, and, where the style has it, each row that
// more rows follow a comma. No rows for a count of 0 or less.
std::uint64_t RowsBytes(std::int32_t flen, const RowStyle& style)
{
    if (flen <= 0)
        return 0;
    const auto n = static_cast<std::uint64_t>(flen);
    const std::uint64_t rows = (n + row_bytes - 1) / row_bytes;
    const std::uint64_t commas = style.comma_at_row_end ? rows - 1 : 0;
    return rows * (prefix_length + line_end_length) + n * byte_text_length +
           (n - rows) * byte_separator.size() + commas * row_comma.size();
}

}  // namespace

std::uint64_t CListingBytes(std::int32_t flen)
{
    // The opening text holds the count in decimal.
    char digits[sizeof filelenstr];
    const auto d = static_cast<std::uint64_t>(
        std::to_chars(digits, digits + sizeof digits, flen).ptr - digits);
    const std::uint64_t opening = c_opening_start.size() + d + c_after_count.size() +
                                  line_end_length + c_open_brace.size() + line_end_length;
    return opening + RowsBytes(flen, c_array_rows) + (sizeof endstr - 1);
}

std::uint64_t AsmListingBytes(std::int32_t flen, bool closing_line)
{
    return RowsBytes(flen, db_rows) + (closing_line ? line_end_length : 0);
}

bool ForceRowLayout(ByteText byte_text, RowLayout layout)
{
    FillCells(byte_text);
    for (const RowStyle* style : {&c_array_rows, &db_rows}) {
        RowFrames frames;
        FillRowFrames(*style, frames);
        if (layout != RowLayout::scalar && Usable(layout, frames, *style) == nullptr)
            return false;
    }
    layout_forced = true;
    forced_layout = layout;
    return true;
}

RowLayout CurrentRowLayout(ByteText byte_text)
{
    FillCells(byte_text);
    RowFrames frames;
    FillRowFrames(c_array_rows, frames);
    RowLayout chosen;
    ChosenLayout(frames, c_array_rows, chosen);
    return chosen;
}
