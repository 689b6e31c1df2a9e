// The header step on headers laid out by the tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "exeheader.hpp"
#include "streams.hpp"

namespace {

// The low byte goes first, so 0x1FF becomes the bytes FF 01 on any host.
std::string Word(unsigned v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// An executable of total bytes: signature, relocation count, header size in
// paragraphs and the word at offset 18; the other words are filled with
// values that no test may depend on, the rest with counting bytes.
std::string MzFile(std::string_view sig, unsigned relocs, unsigned paras, unsigned word_18,
                   std::size_t total)
{
    // The offsets hold only for a signature of two bytes: relocs then lands at 6, paras at 8 and
    // word_18 at 18, which makes 20 bytes in all.
    std::string f = std::string(sig) + Word(0x1FF) + Word(3) + Word(relocs) + Word(paras) +
                    Word(0x10) + Word(0xFFFF) + Word(0x20) + Word(0x100) + Word(word_18);
    // Skips as many counting bytes as the header already takes, 20 here.
    f += Counting(64 * 1024 + 1).substr(f.size() % 256);
    // Usually this cuts the file, down to 21 bytes in one case; a total beyond the counting bytes,
    // such as 1048561, is filled up with 0x5A. A total under 20 would cut into the header words.
    f.resize(total, '\x5A');
    return f;
}

// One row of the table. A row that fails leaves extent at 0, unread; a row that passes has a null
// message, which must not reach Line.
struct HeaderCase {
    const char* what;
    std::string file;
    bool passes;
    std::int32_t extent;  // flen after a pass
    const char* message;  // the console line after a failure, %s for the name
};

std::string Line(const char* message)
{
    std::string line = message;
    const auto at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, "<in.exe>");
    return line + "\n";
}

TEST(CheckExeHeader, Table)
{
    const char* const ident = "Illegal EXE-identification in exefile %s.";
    const char* const segment = "Error: Exefile %s includes more than one segment.";
    const char* const shorter = "Error: Exefile %s is shorter than its header.";
    // The extent is the file size less 16 bytes for each paragraph: 100 - 2 * 16 = 68. The limits
    // are tried on both sides, as a header of 32 bytes passes in a file of 32 and fails in one of
    // 31, and 0xFFFF paragraphs, 1048560 bytes, leave 1 byte of 1048561. Relocations of 0x100 have
    // a zero low byte, so a check of that byte alone would miss them.
    const HeaderCase cases[] = {
        {"ZM", MzFile("ZM", 0, 2, 0, 100), false, 0, ident},
        {"MM", MzFile("MM", 0, 2, 0, 100), false, 0, ident},
        {"mz", MzFile("mz", 0, 2, 0, 100), false, 0, ident},
        {"NUL NUL", MzFile(std::string(2, '\0'), 0, 2, 0, 100), false, 0, ident},
        {"plain", MzFile("MZ", 0, 2, 0, 100), true, 68, nullptr},
        {"relocs, word 18 zero", MzFile("MZ", 3, 2, 0, 100), true, 68, nullptr},
        {"relocs, word 18 set", MzFile("MZ", 3, 2, 1, 100), false, 0, segment},
        {"high-byte relocs, word 18 set", MzFile("MZ", 0x100, 2, 0x100, 100), false, 0, segment},
        {"no relocs, word 18 set", MzFile("MZ", 0, 2, 0xFFFF, 100), true, 68, nullptr},
        {"bad signature before segments", MzFile("ZM", 3, 2, 1, 100), false, 0, ident},
        {"header 0", MzFile("MZ", 0, 0, 0, 100), true, 100, nullptr},
        {"header 16, under 20", MzFile("MZ", 0, 1, 0, 100), true, 84, nullptr},
        {"header equals file", MzFile("MZ", 0, 2, 0, 32), true, 0, nullptr},
        {"header one over file", MzFile("MZ", 0, 2, 0, 31), false, 0, shorter},
        {"header far over file", MzFile("MZ", 0, 0xFFFF, 0, 100), false, 0, shorter},
        {"header 0xFFFF paragraphs", MzFile("MZ", 0, 0xFFFF, 0, 1048561), true, 1, nullptr},
        {"21 bytes", MzFile("MZ", 0, 1, 0, 21), true, 5, nullptr},
        {"27 bytes", MzFile("MZ", 0, 1, 0, 27), true, 11, nullptr},
        {"27 bytes, header 0", MzFile("MZ", 0, 0, 0, 27), true, 27, nullptr},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* in = InputOf(c.file);
        ASSERT_NE(in, nullptr);
        // Goes in as the file size and comes back as the image size, but only after a pass.
        auto flen = static_cast<std::int32_t>(c.file.size());
        testing::internal::CaptureStdout();
        const bool passed = CheckExeHeader(in, "in.exe", flen);
        const std::string out = testing::internal::GetCapturedStdout();
        // Ends the test on a mismatch, since the branches below trust the row: Line would
        // otherwise be given a null message.
        ASSERT_EQ(passed, c.passes);
        if (passed) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(flen, c.extent);
            const long header_length = static_cast<long>(c.file.size()) - c.extent;
            // With a header of 16 bytes the position must be 16, although the fixed header words
            // reach to 20.
            EXPECT_EQ(std::ftell(in), header_length);
            // The next byte read is the first byte after the header.
            if (c.extent > 0) {
                // fgetc returns a byte as 0 to 255, so a plain char that is negative would not
                // compare equal. With an extent of 0 there is no such byte to index.
                const auto next =
                    static_cast<unsigned char>(c.file[static_cast<std::size_t>(header_length)]);
                EXPECT_EQ(std::fgetc(in), next);
            }
        } else {
            EXPECT_EQ(out, Line(c.message));
            EXPECT_EQ(flen, static_cast<std::int32_t>(c.file.size())) << "flen changed on failure";
        }
        std::fclose(in);
    }
}

// Every word of the header, little-endian whatever the host's byte order.
TEST(DecodeExeHeader, EveryWord)
{
    // Values such as 0x1FF and 0x100 change when their bytes are swapped, and no two words are
    // alike, so a field read from the wrong offset shows.
    const std::string file = MzFile("MZ", 7, 2, 0, 64);
    unsigned char raw[exe_head_bytes];
    std::memcpy(raw, file.data(), sizeof raw);
    const ExeNecessaryHeader ExeHead = DecodeExeHeader(raw);
    EXPECT_EQ(ExeHead.kennung, mz_signature);
    EXPECT_EQ(ExeHead.datlen_mod512, 0x1FF);
    EXPECT_EQ(ExeHead.datlen_div512, 3);
    EXPECT_EQ(ExeHead.anz_segchange, 7);
    EXPECT_EQ(ExeHead.headersize_para, 2);
    EXPECT_EQ(ExeHead.min_paras, 0x10);
    EXPECT_EQ(ExeHead.max_paras, 0xFFFF);
    EXPECT_EQ(ExeHead.ss_reg, 0x20);
    EXPECT_EQ(ExeHead.sp_reg, 0x100);
    EXPECT_EQ(ExeHead.proof_sum, 0);
}

TEST(CheckExeHeader, ShortHeaderReadIsReported)
{
#if !BINLIST_COOKIE_STREAMS
    GTEST_SKIP() << "needs glibc's fopencookie streams";
#else
    FaultyStream src;
    src.data = MzFile("MZ", 0, 2, 0, 100);
    // The fault lies within the 20 header bytes, in a file that would otherwise pass, so the
    // failure can only come from the read.
    src.read_fails_at = 10;
    std::FILE* in = Open(src, "r");
    std::int32_t flen = 100;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CheckExeHeader(in, "in.exe", flen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error while reading exefile <in.exe>.\n");
    std::fclose(in);
#endif
}

}  // namespace
