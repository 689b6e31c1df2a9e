// The DB notation: each byte as "0", high digit, low digit, "h", in rows of
// DB directives.
#include "notation.hpp"

void Byte2HexStr(unsigned char zahl, char* hexstr)
{
    static constexpr char hexarray[17] = "0123456789ABCDEF";

    hexstr[0] = '0';
    hexstr[1] = hexarray[(zahl >> 4) % 16];
    hexstr[2] = hexarray[zahl % 16];
    hexstr[3] = 'h';
    hexstr[4] = '\0';
}

ListStatus WriteAsmListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                           bool closing_line, const RowLayoutChoice& layouts)
{
    return WriteDbRows(Byte2HexStr, srcfile, destfile, flen, closing_line, layouts);
}

const Notation db_notation = {
    .write = WriteAsmListing,
    .length = AsmListingBytes,
};
