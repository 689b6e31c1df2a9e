// The C notation: each byte as "0x", high digit, low digit, in a C array.
#include "notation.hpp"

void Byte2HexStr(unsigned char zahl, char* hexstr)
{
    static constexpr char hexarray[17] = "0123456789ABCDEF";

    hexstr[0] = '0';
    hexstr[1] = 'x';
    hexstr[2] = hexarray[(zahl >> 4) % 16];
    hexstr[3] = hexarray[zahl % 16];
    hexstr[4] = '\0';
}

ListStatus WriteCListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                         const RowLayoutChoice& layouts)
{
    return WriteCArray(Byte2HexStr, srcfile, destfile, flen, layouts);
}

const Notation c_notation = {
    .write =
        [](std::FILE* srcfile, std::FILE* destfile, std::int32_t flen, bool,
           const RowLayoutChoice& layouts) {
            return WriteCListing(srcfile, destfile, flen, layouts);
        },
    .length = [](std::int32_t flen, bool) { return CListingBytes(flen); },
};
