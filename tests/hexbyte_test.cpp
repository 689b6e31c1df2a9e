// The hex byte text of this binary's notation, and fputstr.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "notation.hpp"
#include "streams.hpp"
#include "textout.hpp"

namespace {

// One byte value with its expected text in both notations; the build's notation decides which of
// the two is compared.
struct HexCase {
    int value;  // as the single-byte read returns it; -1 is its end value
    const char* c_text;
    const char* db_text;
};

constexpr HexCase hex_cases[] = {
    {0x00, "0x00", "000h"}, {0x09, "0x09", "009h"}, {0x0A, "0x0A", "00Ah"}, {0x0F, "0x0F", "00Fh"},
    {0x10, "0x10", "010h"}, {0x7F, "0x7F", "07Fh"}, {0x80, "0x80", "080h"}, {0xA5, "0xA5", "0A5h"},
    {0xAB, "0xAB", "0ABh"}, {0xFF, "0xFF", "0FFh"}, {-1, "0xFF", "0FFh"},
};

const char* Expected(const HexCase& c)
{
    return BINLIST_DB_NOTATION ? c.db_text : c.c_text;
}

TEST(Byte2HexStr, WritesFourCharactersAndNul)
{
    for (const HexCase& c : hex_cases) {
        // Four characters, the NUL and one guard byte that must keep its '#'.
        char buf[6];
        std::memset(buf, '#', sizeof buf);
        // The cast turns -1 into 255, so the end value must give the same text as 0xFF.
        Byte2HexStr(static_cast<unsigned char>(c.value), buf);
        // Comparing five bytes includes the terminator, so a missing NUL fails too.
        EXPECT_EQ(std::string(buf, 5), std::string(Expected(c)) + '\0') << c.value;
        EXPECT_EQ(buf[5], '#') << "wrote past the fifth character";
    }
}

TEST(Byte2HexStr, EveryValueUsesUpperCaseDigits)
{
    for (unsigned v = 0; v < 256; ++v) {
        Byte2HexStr(static_cast<unsigned char>(v), hexconvstr);
        const std::string text = hexconvstr;
        ASSERT_EQ(text.size(), 4u);
        // The digits of 0xA5 start at index 1 in "0A5h" but at index 2 in "0xA5".
        const std::string digits = BINLIST_DB_NOTATION ? text.substr(1, 2) : text.substr(2, 2);
        EXPECT_EQ(std::stoul(digits, nullptr, 16), v);
        // stoul accepts either case, so lower-case digits need their own check.
        EXPECT_EQ(digits.find_first_of("abcdef"), std::string::npos) << text;
        // What is left around the digits: '0' plus "h" from "0A5h", or the leading "0x".
        EXPECT_EQ(BINLIST_DB_NOTATION ? text.front() + text.substr(3) : text.substr(0, 2),
                  BINLIST_DB_NOTATION ? "0h" : "0x");
    }
}

TEST(Fputstr, WritesUpToTheNul)
{
    struct Case {
        const char* str;
        std::string bytes;
    };
    const Case cases[] = {{"", ""}, {NEXTLINE, "\r\n"}, {"DB ", "DB "}};
    for (const Case& c : cases) {
        std::FILE* f = EmptyOutput();
        // Ends the test before a null stream reaches fputstr.
        ASSERT_NE(f, nullptr);
        fputstr(f, c.str);
        EXPECT_EQ(Contents(f), c.bytes);
        std::fclose(f);
    }
}

}  // namespace
