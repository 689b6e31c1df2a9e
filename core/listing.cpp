#include "listing.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "textout.hpp"

namespace {

// The C array's opening text is c_opening_start, the count in decimal,
// c_after_count, NEXTLINE, c_open_brace and NEXTLINE; its closing text is
// endstr. The texts of its rows, and of the DB rows, are in rowlayout.hpp.
constexpr std::string_view c_opening_start = "unsigned char xxxxxx[";
constexpr std::string_view c_after_count = "] =";
constexpr std::string_view c_open_brace = "{";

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
// The closing texts: endstr, or the DB rows' last NEXTLINE.
constexpr std::size_t max_closing = sizeof endstr - 1;
static_assert(line_end_length <= max_closing);

// The input block, with room for a vector load of its last row, which
// reads 4 bytes past it.
alignas(64) unsigned char inbuf[block_bytes + 16];
// The output: room before it for a frame that begins before its row, one
// block, and room past it for the rows laid beyond a block, the last
// row, the closing text and the run of the last frame.
constexpr std::size_t headroom = 16;
alignas(64) char outspace[headroom + write_bytes + max_row_text + max_closing + frame_bytes + 16];
char* const outbuf = outspace + headroom;

// Reads n bytes from srcfile into buf; a read interrupted by a signal is
// repeated for the rest. false when the input ends first or a read fails.
bool ReadFully(std::FILE* srcfile, unsigned char* buf, std::size_t n)
{
    std::size_t got = 0;
    for (;;) {
        errno = 0;
        got += std::fread(buf + got, 1, n - got, srcfile);
        if (got == n)
            return true;
        if (!std::ferror(srcfile) || errno != EINTR)
            return false;
        std::clearerr(srcfile);
    }
}

// Hands n bytes at buf to destfile: a write that stops short with no
// error given goes on where it stopped, and one that a signal interrupted
// is repeated for the rest. false when a write fails: an error given, or
// nothing written and no reason.
bool WriteFully(std::FILE* destfile, const char* buf, std::size_t n)
{
    std::size_t done = 0;
    for (;;) {
        errno = 0;
        const std::size_t wrote = std::fwrite(buf + done, 1, n - done, destfile);
        done += wrote;
        if (done == n)
            return true;
        if (errno != EINTR && (errno != 0 || wrote == 0))
            return false;
        std::clearerr(destfile);
    }
}

// Writes the first block of fill bytes of text in outbuf and carries the
// rest, less than a row and a frame, to the start of outbuf.
bool WriteBlock(std::FILE* destfile, std::size_t& fill)
{
    if (!WriteFully(destfile, outbuf, write_bytes))
        return false;
    fill -= write_bytes;
    std::memcpy(outbuf, outbuf + write_bytes, fill);
    return true;
}

// Reads flen bytes from srcfile and writes the opening text, their rows
// and the closing text to destfile, in blocks of write_bytes, the opening
// text in the first and the closing text in the last.
ListStatus WriteRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                     const RowStyle& style, const RowLayoutChoice& layouts,
                     std::string_view opening, std::string_view closing)
{
    // left counts down, so no count up to the largest value can wrap.
    std::size_t left = flen > 0 ? static_cast<std::size_t>(flen) : 0;
    RowPlan plan;
    PlanRows(byte_text, style, left > 0 ? (left - 1) / row_bytes : 0, layouts, plan);

    std::size_t fill = opening.size();
    std::memcpy(outbuf, opening.data(), fill);
    while (left > 0) {
        const std::size_t n = std::min(left, block_bytes);
        if (!ReadFully(srcfile, inbuf, n))
            return ListStatus::read_failed;
        left -= n;
        // Every row but the listing's last is a full row that more rows
        // follow; the last, full or not, is laid apart.
        const std::size_t last = left == 0 ? (n % row_bytes != 0 ? n % row_bytes : row_bytes) : 0;
        std::size_t rows = (n - last) / row_bytes;
        const unsigned char* in = inbuf;
        while (rows > 0) {
            // Rows up to the first that reaches past the block.
            const std::size_t room =
                (write_bytes - fill + plan.frames.row_length - 1) / plan.frames.row_length;
            const std::size_t r = std::min(rows, room);
            fill = static_cast<std::size_t>(LayRows(plan, in, r, outbuf + fill) - outbuf);
            in += r * row_bytes;
            rows -= r;
            if (fill >= write_bytes && !WriteBlock(destfile, fill))
                return ListStatus::write_failed;
        }
        if (last != 0)
            fill = static_cast<std::size_t>(LayLastRow(plan, in, last, outbuf + fill) - outbuf);
    }
    std::memcpy(outbuf + fill, closing.data(), closing.size());
    fill += closing.size();
    if (fill > write_bytes && !WriteBlock(destfile, fill))
        return ListStatus::write_failed;
    return WriteFully(destfile, outbuf, fill) ? ListStatus::ok : ListStatus::write_failed;
}

}  // namespace

ListStatus WriteCArray(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen, const RowLayoutChoice& layouts)
{
    const auto conv = std::to_chars(filelenstr, filelenstr + sizeof filelenstr - 1, flen);
    *conv.ptr = '\0';
    const std::string_view count(filelenstr, static_cast<std::size_t>(conv.ptr - filelenstr));
    const std::string_view line_end(NEXTLINE, line_end_length);
    // Each piece copied by its length: begstr holds the longest opening.
    std::size_t length = 0;
    for (const std::string_view piece :
         {c_opening_start, count, c_after_count, line_end, c_open_brace, line_end}) {
        std::memcpy(begstr + length, piece.data(), piece.size());
        length += piece.size();
    }
    begstr[length] = '\0';
    return WriteRows(byte_text, srcfile, destfile, flen, c_array_rows, layouts,
                     std::string_view(begstr, length), endstr);
}

ListStatus WriteDbRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen, bool closing_line, const RowLayoutChoice& layouts)
{
    return WriteRows(byte_text, srcfile, destfile, flen, db_rows, layouts, "",
                     closing_line ? NEXTLINE : "");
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
