// The floor of a program: the program's whole run (the checks, the
// output's life with its reservation policy, the signals) and the
// listing's own read-and-write loop (listing_loop::ListBlocks), with the
// layout left out. It reads the input in the program's blocks and writes
// the listing's number of bytes in the program's blocks, whatever the
// buffer holds; what a program takes beyond it is the laying out of its
// text.
//
// Usage: same_io_c raw|exe SOURCE DEST, same_io_db raw|exe SOURCE DEST:
// raw does the I/O of RAWARRAY or RAWDBLST, exe that of IMGARRAY or
// IMGDBLST, in the notation of this binary.
#include <cstdio>
#include <cstring>

#include "exeheader.hpp"
#include "listingloop.hpp"
#include "notation.hpp"
#include "run.hpp"

namespace {

listing_loop::Space space;

// The text of the rows of style, in bytes, left as the buffer holds it.
struct UnlaidRows {
    const RowStyle& style;
    std::size_t row_length;
    char* Full(const unsigned char*, std::size_t rows, char* out) const
    {
        return out + rows * row_length;
    }
    char* Last(const unsigned char*, std::size_t k, char* out) const
    {
        return out + prefix_length + k * byte_text_length + (k - 1) * byte_separator.size() +
               line_end_length;
    }
};

constexpr UnlaidRows Unlaid(const RowStyle& style)
{
    return {style, max_row_text - (style.comma_at_row_end ? 0 : row_comma.size())};
}

std::size_t Count(std::int32_t flen)
{
    return flen > 0 ? static_cast<std::size_t>(flen) : 0;
}

ListStatus WriteUnlaidCArray(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen, bool,
                             const RowLayoutChoice&)
{
    return listing_loop::ListBlocks(Unlaid(c_array_rows), space, srcfile, destfile, Count(flen),
                                    CArrayOpening(flen), CArrayClosing());
}

ListStatus WriteUnlaidDbRows(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                             bool closing_line, const RowLayoutChoice&)
{
    return listing_loop::ListBlocks(Unlaid(db_rows), space, srcfile, destfile, Count(flen), "",
                                    DbRowsClosing(closing_line));
}

// The notation of this binary, with its length and nothing laid out.
const Notation unlaid = {
    .write = BINLIST_DB_NOTATION ? WriteUnlaidDbRows : WriteUnlaidCArray,
    .length = built_notation.length,
};

}  // namespace

int main(int argc, char** argv)
{
    const bool raw = argc == 4 && std::strcmp(argv[1], "raw") == 0;
    if (argc != 4 || !(raw || std::strcmp(argv[1], "exe") == 0)) {
        std::fputs("usage: same_io raw|exe SOURCE DEST\n", stderr);
        return status_usage;
    }
    // The program whose I/O this is: RAWDBLST alone ends with one more
    // line end.
    const ProgramVariant program = {
        .usage = "USES: same_io raw|exe SOURCE DEST",
        .input = raw ? &plain_file : &mz_executable,
        .notation = &unlaid,
        .closing_line = BINLIST_DB_NOTATION && raw,
    };
    return ConvertRun(program, host_file_questions, argc - 1, argv + 1, argv + 1);
}
