#include "listing.hpp"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "listingloop.hpp"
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

static_assert(sizeof endstr - 1 <= listing_loop::max_closing);
static_assert(line_end_length <= listing_loop::max_closing);

listing_loop::Space space;

// The rows as the layout that runs lays them, for the loop.
struct PlannedRows {
    const RowPlan& plan;
    std::size_t row_length;
    char* Full(const unsigned char* in, std::size_t rows, char* out) const
    {
        return LayRows(plan, in, rows, out);
    }
    char* Last(const unsigned char* in, std::size_t k, char* out) const
    {
        return LayLastRow(plan, in, k, out);
    }
};

// Reads flen bytes from srcfile and writes opening, their rows in style
// and closing to destfile (listing_loop::ListBlocks).
ListStatus WriteRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                     const RowStyle& style, const RowLayoutChoice& layouts,
                     std::string_view opening, std::string_view closing)
{
    const std::size_t count = flen > 0 ? static_cast<std::size_t>(flen) : 0;
    RowPlan plan;
    PlanRows(byte_text, style, count > 0 ? (count - 1) / row_bytes : 0, layouts, plan);
    return listing_loop::ListBlocks(PlannedRows{plan, plan.frames.row_length}, space, srcfile,
                                    destfile, count, opening, closing);
}

}  // namespace

std::string_view CArrayOpening(std::int32_t flen)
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
    return std::string_view(begstr, length);
}

std::string_view CArrayClosing()
{
    return std::string_view(endstr, sizeof endstr - 1);
}

std::string_view DbRowsClosing(bool closing_line)
{
    // Never a view of no bytes at all: the loop copies it with memcpy,
    // which takes no null pointer, whatever the length.
    return std::string_view(NEXTLINE, closing_line ? line_end_length : 0);
}

ListStatus WriteCArray(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen, const RowLayoutChoice& layouts)
{
    return WriteRows(byte_text, srcfile, destfile, flen, c_array_rows, layouts, CArrayOpening(flen),
                     CArrayClosing());
}

ListStatus WriteDbRows(ByteText byte_text, std::FILE* srcfile, std::FILE* destfile,
                       std::int32_t flen, bool closing_line, const RowLayoutChoice& layouts)
{
    return WriteRows(byte_text, srcfile, destfile, flen, db_rows, layouts, "",
                     DbRowsClosing(closing_line));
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
