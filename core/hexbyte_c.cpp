// Hex byte text in C notation: "0x", high digit, low digit.
#include "textout.hpp"

void Byte2HexStr(unsigned char zahl, char* hexstr)
{
    static constexpr char hexarray[17] = "0123456789ABCDEF";

    hexstr[0] = '0';
    hexstr[1] = 'x';
    hexstr[2] = hexarray[(zahl >> 4) % 16];
    hexstr[3] = hexarray[zahl % 16];
    hexstr[4] = '\0';
}
