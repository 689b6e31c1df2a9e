/*
 * Builds the expected C and assembler listings as strings, both starting a new row after every 12
 * bytes and taking each byte's digits from HexText, which counts bytes from 1.
 */
#include "reference.hpp"

#include "notation.hpp"
#include "textout.hpp"

namespace {

std::string HexText(std::string_view bytes, std::int32_t i)
{
    Byte2HexStr(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i - 1)]), hexconvstr);
    return hexconvstr;
}

}  // namespace

std::string ReferenceCListing(std::string_view bytes, std::int32_t flen)
{
    std::string out = "unsigned char xxxxxx[" + std::to_string(flen) + "] =\r\n{\r\n";
    for (std::int32_t i = 1; i <= flen; ++i) {
        if ((i - 1) % 12 == 0)
            out += "   ";
        out += HexText(bytes, i);
        // The last byte takes no comma even when it fills a row: byte 12 of 12 ends in a bare line
        // break, byte 12 of 13 in a comma and one.
        if (i == flen)
            out += "\r\n";
        else
            out += i % 12 == 0 ? ",\r\n" : ", ";
    }
    return out + "};\r\n";
}

std::string ReferenceAsmListing(std::string_view bytes, std::int32_t flen, bool closingline)
{
    std::string out;
    for (std::int32_t i = 1; i <= flen; ++i) {
        if ((i - 1) % 12 == 0)
            out += "DB ";
        out += HexText(bytes, i);
        out += i == flen || i % 12 == 0 ? "\r\n" : ", ";
    }
    return closingline ? out + "\r\n" : out;
}
