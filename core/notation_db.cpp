// The DB notation: each byte as "0", high digit, low digit, "h", in rows of
// DB directives.
#include "listing.hpp"
#include "textout.hpp"

void Byte2HexStr(unsigned char zahl, char* hexstr)
{
    static constexpr char hexarray[17] = "0123456789ABCDEF";

    hexstr[0] = '0';
    hexstr[1] = hexarray[(zahl >> 4) % 16];
    hexstr[2] = hexarray[zahl % 16];
    hexstr[3] = 'h';
    hexstr[4] = '\0';
}

ListStatus WriteListing(std::FILE* srcfile, std::FILE* destfile, std::int32_t flen,
                        bool closing_line)
{
    return WriteAsmListing(srcfile, destfile, flen, closing_line);
}

std::uint64_t ListingLength(std::int32_t flen, bool closing_line)
{
    return AsmListingBytes(flen, closing_line);
}
