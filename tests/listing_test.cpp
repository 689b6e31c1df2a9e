// The C array listing and the DB listing against their worked examples,
// their length formulas and a plain per-byte writer, and their stop on a
// failed read or write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "listing.hpp"
#include "notation.hpp"
#include "reference.hpp"
#include "rowlayout.hpp"
#include "streams.hpp"

// A layout by its name, in the names of the tests that take it (found by
// argument-dependent lookup, so beside RowLayout).
void PrintTo(RowLayout layout, std::ostream* os)
{
    *os << RowLayoutName(layout);
}

namespace {

// The rows of the notation this binary is built with.
#if BINLIST_DB_NOTATION
const RowStyle& style = db_rows;
#else
const RowStyle& style = c_array_rows;
#endif

// The listing of flen bytes of input, as the program of this binary's
// notation writes it, or with its rows laid as layouts chooses.
struct Listed {
    ListStatus status;
    std::string text;
};

Listed List(std::string_view input, std::int32_t flen, bool closing_line = true,
            const RowLayoutChoice& layouts = fastest_row_layout)
{
    std::FILE* in = InputOf(input);
    std::FILE* out = EmptyOutput();
    const ListStatus status = built_notation.write(in, out, flen, closing_line, layouts);
    Listed listed{status, Contents(out)};
    std::fclose(in);
    std::fclose(out);
    return listed;
}

std::string Reference(std::string_view input, std::int32_t flen, bool closing_line = true)
{
    return BINLIST_DB_NOTATION ? ReferenceAsmListing(input, flen, closing_line)
                               : ReferenceCListing(input, flen);
}

// The length of a listing of flen bytes, as the plain writer writes it.
std::size_t Length(std::int32_t flen, bool closing_line = true)
{
    return Reference(Counting(flen > 0 ? static_cast<std::size_t>(flen) : 0), flen, closing_line)
        .size();
}

#if BINLIST_DB_NOTATION

const std::string row1 =
    "DB 000h, 001h, 002h, 003h, 004h, 005h, 006h, 007h, 008h, 009h, 00Ah, 00Bh\r\n";

TEST(WriteAsmListing, WorkedExamples)
{
    struct Case {
        std::int32_t n;
        std::size_t with_closing, without;
    };
    const Case cases[] = {{14, 92, 90}, {12, 77, 75}, {24, 152, 150}, {25, 161, 159}, {1, 11, 9}};
    for (const Case& c : cases) {
        const std::string in = Counting(static_cast<std::size_t>(c.n));
        EXPECT_EQ(List(in, c.n, true).text.size(), c.with_closing) << c.n;
        EXPECT_EQ(List(in, c.n, false).text.size(), c.without) << c.n;
    }
    EXPECT_EQ(List(Counting(14), 14).text, row1 + "DB 00Ch, 00Dh\r\n\r\n");
    EXPECT_EQ(List(Counting(12), 12, false).text, row1);
    EXPECT_EQ(List(Counting(25), 25, false).text,
              row1 +
                  "DB 00Ch, 00Dh, 00Eh, 00Fh, 010h, 011h, 012h, 013h, 014h, 015h, 016h, 017h\r\n"
                  "DB 018h\r\n");
    EXPECT_EQ(List(Counting(1), 1).text, "DB 000h\r\n\r\n");
    EXPECT_EQ(List("\x1A\r\n\xFF", 4, false).text, "DB 01Ah, 00Dh, 00Ah, 0FFh\r\n");
}

TEST(WriteAsmListing, NoCountWritesNothing)
{
    for (const std::int32_t n : {0, -1, -3, std::numeric_limits<std::int32_t>::min()}) {
        const Listed listed = List("abc", n, false);
        EXPECT_EQ(listed.status, ListStatus::ok);
        EXPECT_EQ(listed.text, "") << n;
    }
}

#else

const std::string row1 =
    "   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B";

TEST(WriteCListing, WorkedExamples)
{
    struct Case {
        std::int32_t n;
        std::size_t length;
    };
    const Case cases[] = {{14, 126}, {12, 110}, {24, 186}, {13, 120}, {25, 196}, {1, 43}};
    for (const Case& c : cases)
        EXPECT_EQ(List(Counting(static_cast<std::size_t>(c.n)), c.n).text.size(), c.length) << c.n;

    EXPECT_EQ(List(Counting(14), 14).text,
              "unsigned char xxxxxx[14] =\r\n{\r\n" + row1 + ",\r\n   0x0C, 0x0D\r\n};\r\n");
    EXPECT_EQ(List(Counting(12), 12).text,
              "unsigned char xxxxxx[12] =\r\n{\r\n" + row1 + "\r\n};\r\n");
    EXPECT_EQ(List(Counting(24), 24).text,
              "unsigned char xxxxxx[24] =\r\n{\r\n" + row1 +
                  ",\r\n   0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17"
                  "\r\n};\r\n");
    EXPECT_EQ(List(Counting(1), 1).text, "unsigned char xxxxxx[1] =\r\n{\r\n   0x00\r\n};\r\n");
    EXPECT_EQ(List("\x1A\r\n\xFF", 4).text,
              "unsigned char xxxxxx[4] =\r\n{\r\n   0x1A, 0x0D, 0x0A, 0xFF\r\n};\r\n");
}

TEST(WriteCListing, NoCountWritesOpeningAndClosingOnly)
{
    struct Case {
        std::int32_t n;
        const char* size;
    };
    const Case cases[] = {
        {0, "0"}, {-3, "-3"}, {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const Case& c : cases) {
        const Listed listed = List("abc", c.n);
        EXPECT_EQ(listed.status, ListStatus::ok);
        EXPECT_EQ(listed.text,
                  std::string("unsigned char xxxxxx[") + c.size + "] =\r\n{\r\n};\r\n");
    }
    EXPECT_EQ(List("", 0).text.size(), 34u);
}

#endif

// The row layouts this processor runs: each is tested, whichever the
// writers would choose.
std::vector<RowLayout> Layouts()
{
    std::vector<RowLayout> layouts;
    for (const RowLayout layout : every_row_layout) {
        if (RowLayoutRuns(Byte2HexStr, layout))
            layouts.push_back(layout);
    }
    return layouts;
}

const char* Name(RowLayout layout)
{
    return RowLayoutName(layout);
}

// A vector layout that did not give the scalar text would be dropped at
// start without a word: each one this processor can run must be there.
TEST(Listing, EveryVectorLayoutThisProcessorRunsIsUsable)
{
    const RowLayout chosen = CurrentRowLayout(Byte2HexStr, style);
#if defined(__x86_64__)
    EXPECT_TRUE(RowLayoutRuns(Byte2HexStr, RowLayout::sse2));
    EXPECT_EQ(RowLayoutRuns(Byte2HexStr, RowLayout::ssse3), __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(RowLayoutRuns(Byte2HexStr, RowLayout::avx2), __builtin_cpu_supports("avx2") != 0);
    const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi");
    EXPECT_EQ(RowLayoutRuns(Byte2HexStr, RowLayout::avx512vbmi), vbmi);
    EXPECT_EQ(chosen, vbmi                              ? RowLayout::avx512vbmi
                      : __builtin_cpu_supports("avx2")  ? RowLayout::avx2
                      : __builtin_cpu_supports("ssse3") ? RowLayout::ssse3
                                                        : RowLayout::sse2);
#else
    for (const RowLayout layout : every_row_layout) {
        if (layout != RowLayout::scalar) {
            EXPECT_FALSE(RowLayoutRuns(Byte2HexStr, layout)) << Name(layout);
        }
    }
    EXPECT_EQ(chosen, RowLayout::scalar);
#endif
    EXPECT_TRUE(RowLayoutRuns(Byte2HexStr, RowLayout::scalar));
}

// A layout asked for alone is the one that runs where this processor runs
// it; elsewhere the scalar layout runs, and is named.
TEST(Listing, CurrentRowLayoutNamesTheLayoutThatRuns)
{
    for (const RowLayout layout : every_row_layout) {
        const bool runs = RowLayoutRuns(Byte2HexStr, layout);
        EXPECT_EQ(CurrentRowLayout(Byte2HexStr, style, least_vector_rows, OnlyRowLayout(layout)),
                  runs ? layout : RowLayout::scalar)
            << Name(layout);
        if (!runs) {
            EXPECT_EQ(List(Counting(100), 100, true, OnlyRowLayout(layout)).text,
                      Reference(Counting(100), 100))
                << Name(layout);
        }
    }
}

// Vector code of a test's own: it lays full rows by Byte2HexStr as the
// table does, but where wrong is set, the text of the byte 0xA7 in column
// 5 reads as that of 0xA6.
bool wrong = false;

char* LayByHand(const RowFrames&, const unsigned char* in, std::size_t rows, char* out)
{
    for (std::size_t r = 0; r < rows; ++r, in += row_bytes) {
        std::memcpy(out, style.prefix, prefix_length);
        out += prefix_length;
        for (std::size_t j = 0; j < row_bytes; ++j) {
            char text[5];
            Byte2HexStr(wrong && j == 5 && in[j] == 0xA7 ? 0xA6 : in[j], text);
            std::memcpy(out, text, byte_text_length);
            out += byte_text_length;
            if (j + 1 < row_bytes) {
                std::memcpy(out, byte_separator.data(), byte_separator.size());
                out += byte_separator.size();
            }
        }
        if (style.comma_at_row_end)
            *out++ = row_comma[0];
        *out++ = NEXTLINE[0];
        *out++ = NEXTLINE[1];
    }
    return out;
}

LayFullRows ByHand(RowLayout, const RowFrames&)
{
    return LayByHand;
}

// The check at start takes a layout only where it lays every byte value in
// every column as the table does: one that differs in one byte of one
// column is never used, and the listing is the table's.
TEST(Listing, TheCheckAtStartRefusesALayoutThatDiffers)
{
    const RowLayoutChoice by_hand = {{RowLayout::sse2}, 1, 0, ByHand};
    std::string in;
    for (std::size_t r = 0; r < 600; ++r)
        for (std::size_t j = 0; j < row_bytes; ++j)
            in += static_cast<char>(r + 17 * j);
    const auto n = static_cast<std::int32_t>(in.size());
    for (const bool differs : {false, true}) {
        SCOPED_TRACE(differs ? "differs" : "lays as the table");
        wrong = differs;
        EXPECT_EQ(CurrentRowLayout(Byte2HexStr, style, least_vector_rows, by_hand),
                  differs ? RowLayout::scalar : RowLayout::sse2);
        EXPECT_EQ(List(in, n, true, by_hand).text, Reference(in, n));
    }
    wrong = false;
}

// Unforced, a listing too short for a vector layout to pay for its check
// at start lays its rows by the table, and a longer one by the fastest
// layout; the text is the same on both sides of the bound.
TEST(Listing, ShortListingsUseTheTable)
{
    const RowLayout fastest = CurrentRowLayout(Byte2HexStr, style, least_vector_rows);
    EXPECT_EQ(CurrentRowLayout(Byte2HexStr, style, 0), RowLayout::scalar);
    EXPECT_EQ(CurrentRowLayout(Byte2HexStr, style, least_vector_rows - 1), RowLayout::scalar);
    EXPECT_EQ(CurrentRowLayout(Byte2HexStr, style, 1 << 20), fastest);
    const auto bound = static_cast<std::int32_t>(least_vector_rows * row_bytes);
    const std::string input = Counting(static_cast<std::size_t>(bound) + 24);
    for (const std::int32_t n : {bound - 12, bound - 11, bound, bound + 1, bound + 13}) {
        const std::string_view in(input.data(), static_cast<std::size_t>(n));
        EXPECT_EQ(List(in, n).text, Reference(in, n)) << n;
    }
}

// The smallest count whose listing is at least bytes long.
std::int32_t CountForLength(std::size_t bytes)
{
    std::int32_t low = 1, high = 1 << 24;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (Length(mid) < bytes)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Counts from 1 to 60, and around the size of one and two input blocks and
// of one and two writes, in every layout.
TEST(Listing, MatchesPlainWriterAndLengthAtEveryBoundary)
{
    std::vector<std::int32_t> counts;
    for (std::int32_t n = 1; n <= 60; ++n)
        counts.push_back(n);
    const std::int32_t bases[] = {
        static_cast<std::int32_t>(listing_block_bytes),
        static_cast<std::int32_t>(2 * listing_block_bytes),
        CountForLength(listing_write_bytes),
        CountForLength(2 * listing_write_bytes),
    };
    for (const std::int32_t base : bases) {
        for (const std::int32_t d : {-13, -12, -11, -1, 0, 1, 11, 12, 13})
            counts.push_back(base + d);
    }
    const std::string input = Counting(
        static_cast<std::size_t>(*std::max_element(std::begin(bases), std::end(bases))) + 64);
    const std::vector<RowLayout> layouts = Layouts();
    for (const std::int32_t n : counts) {
        const std::string_view in(input.data(), static_cast<std::size_t>(n));
        for (const bool closing : {true, false}) {
            const std::string reference = Reference(in, n, closing);
            ASSERT_EQ(reference.size(), built_notation.length(n, closing)) << n;
            for (const RowLayout layout : layouts) {
                const Listed listed = List(in, n, closing, OnlyRowLayout(layout));
                ASSERT_EQ(listed.status, ListStatus::ok);
                ASSERT_EQ(listed.text, reference) << n << " bytes, " << Name(layout);
            }
        }
    }
}

// Every byte value in every column of a row, in each layout, with every
// number of rows before the last that a step of the widest layout leaves:
// one test for each layout, skipped where this processor cannot run it,
// so that the suite says which ran.
class EachLayout : public testing::TestWithParam<RowLayout> {};

TEST_P(EachLayout, AllByteValuesInEveryColumn)
{
    if (!RowLayoutRuns(Byte2HexStr, GetParam()))
        GTEST_SKIP() << "this processor or host does not run the " << Name(GetParam()) << " layout";
    for (std::size_t rows = 257; rows < 257 + wide_rows; ++rows) {
        std::string in(rows * row_bytes, '\0');
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t j = 0; j < row_bytes; ++j)
                in[r * row_bytes + j] = static_cast<char>(r + 17 * j);
        const auto n = static_cast<std::int32_t>(in.size());
        EXPECT_EQ(List(in, n, true, OnlyRowLayout(GetParam())).text, Reference(in, n))
            << rows << " rows";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EachLayout, testing::ValuesIn(every_row_layout),
                         [](const testing::TestParamInfo<RowLayout>& info) {
                             return std::string(RowLayoutName(info.param));
                         });

// The length the run reserves is the length written.
TEST(Listing, LengthIsKnownBeforehand)
{
    for (const std::int32_t n : {-5, 0, 1, 11, 12, 13, 1000, 1 << 20}) {
        for (const bool closing : {true, false})
            EXPECT_EQ(built_notation.length(n, closing), Length(n, closing)) << n;
    }
}

// A read that fails, or an input that ends early, and a write that fails
// each stop the listing: nothing is made up for a byte that was not read,
// and the input is not read on after a write failed.
TEST(Listing, StopsAtTheFirstFault)
{
#if !BINLIST_COOKIE_STREAMS
    GTEST_SKIP() << "needs glibc's fopencookie streams";
#else
    constexpr std::size_t block = listing_block_bytes;
    struct Case {
        const char* what;
        std::size_t input;
        std::size_t flen;
        std::size_t read_fails_at, write_fails_at;
        ListStatus expected;
    };
    const Case cases[] = {
        {"input ends early", 2, 4, never, never, ListStatus::read_failed},
        {"input ends a byte into the second block", block, block + 1, never, never,
         ListStatus::read_failed},
        {"first read fails", 100000, 100000, 0, never, ListStatus::read_failed},
        {"read fails in the first row", 100000, 100000, 5, never, ListStatus::read_failed},
        {"read fails mid-block", 100000, 100000, 60000, never, ListStatus::read_failed},
        {"first write fails", 3 * block, 3 * block, never, 0, ListStatus::write_failed},
        {"write fails in the opening", 3 * block, 3 * block, never, 10, ListStatus::write_failed},
        {"write fails mid-listing", 3 * block, 3 * block, never, 300000, ListStatus::write_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyStream src, dst;
        src.data = Counting(c.input);
        src.read_fails_at = c.read_fails_at;
        dst.write_fails_at = c.write_fails_at;
        std::FILE* in = Open(src, "r");
        std::FILE* out = Open(dst, "w");
        const auto flen = static_cast<std::int32_t>(c.flen);
        const ListStatus status = built_notation.write(in, out, flen, true, fastest_row_layout);
        if (c.expected == ListStatus::read_failed) {
            EXPECT_EQ(status, ListStatus::read_failed);
        } else {
            // What could not be written may still sit in the stream's
            // buffer; the run's close reports it then.
            const bool flush_failed = std::fflush(out) != 0;
            EXPECT_TRUE(status == ListStatus::write_failed || flush_failed);
            EXPECT_LT(src.pos, c.flen) << "went on reading";
        }
        std::fclose(in);
        std::fclose(out);
    }
#endif
}

// A write call that moves nothing and gives no reason is a failed write,
// never one to repeat: the listing stops there.
TEST(Listing, AWriteThatMovesNothingWithoutAReasonFails)
{
#if !BINLIST_COOKIE_STREAMS
    GTEST_SKIP() << "needs glibc's fopencookie streams";
#else
    const std::size_t n = 3 * listing_write_bytes / 6 + 5;
    const std::string input = Counting(n);
    for (const std::size_t call : {1, 2, 4}) {
        SCOPED_TRACE(call);
        FaultyStream src, dst;
        src.data = input;
        dst.write_call_zero = call;
        std::FILE* in = Open(src, "r");
        std::FILE* out = Open(dst, "w");
        ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
        errno = 0;
        EXPECT_EQ(
            built_notation.write(in, out, static_cast<std::int32_t>(n), true, fastest_row_layout),
            ListStatus::write_failed);
        EXPECT_EQ(dst.write_calls, call);
        std::fclose(in);
        std::fclose(out);
    }
#endif
}

// A write that stops short, and a read or write that a signal interrupts,
// lose no byte and repeat none: the listing is the plain writer's, and the
// output goes out one write per block, as to the program's unbuffered
// stream, with one more where a write had to be repeated.
TEST(Listing, ShortAndInterruptedCallsLoseNothing)
{
#if !BINLIST_COOKIE_STREAMS
    GTEST_SKIP() << "needs glibc's fopencookie streams";
#else
    struct Case {
        const char* what;
        std::size_t read_interrupted, write_interrupted, write_short;
        std::size_t extra_writes;
    };
    const Case cases[] = {
        {"no fault", never, never, never, 0},
        {"a short first write", never, never, 1, 1},
        {"a short write mid-listing", never, never, 2, 1},
        {"a short last write", never, never, 4, 1},
        {"an interrupted first write", never, 1, never, 1},
        {"an interrupted write mid-listing", never, 3, never, 1},
        {"an interrupted first read", 1, never, never, 0},
        {"an interrupted read mid-listing", 4, never, never, 0},
    };
    // Four blocks of output, the last one short, and a short last row.
    const std::size_t n = 3 * listing_write_bytes / 6 + 5;
    const std::string input = Counting(n);
    const auto flen = static_cast<std::int32_t>(n);
    const std::string reference = Reference(input, flen);
    const std::size_t blocks = (reference.size() + listing_write_bytes - 1) / listing_write_bytes;
    ASSERT_EQ(blocks, 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyStream src, dst;
        src.data = input;
        src.read_call_interrupted = c.read_interrupted;
        dst.write_call_interrupted = c.write_interrupted;
        dst.write_call_short = c.write_short;
        std::FILE* in = Open(src, "r");
        std::FILE* out = Open(dst, "w");
        ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
        EXPECT_EQ(built_notation.write(in, out, flen, true, fastest_row_layout), ListStatus::ok);
        EXPECT_EQ(dst.written, reference);
        EXPECT_EQ(dst.write_calls, blocks + c.extra_writes);
        std::fclose(in);
        std::fclose(out);
    }
#endif
}

}  // namespace

// The largest count lists its last byte and stops: a counter that wrapped
// would read on past the end, where this input yields nothing more.
TEST(Listing, LargestCountEndsAfterItsLastByte)
{
#if !BINLIST_COOKIE_STREAMS
    GTEST_SKIP() << "needs glibc's fopencookie streams";
#else
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    EndlessSource source;
    source.limit = static_cast<std::uint64_t>(largest) + listing_block_bytes;
    CountingSink sink;
    std::FILE* in = Open(source);
    std::FILE* out = Open(sink);
    const ListStatus status = built_notation.write(in, out, largest, true, fastest_row_layout);
    std::fflush(out);
    EXPECT_EQ(status, ListStatus::ok);
    // The formula, which the boundary tests hold to the plain writer.
    EXPECT_EQ(sink.written, built_notation.length(largest, true));
    std::fclose(in);
    std::fclose(out);
#endif
}
