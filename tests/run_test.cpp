// The run once the output is open: every failure of a read, a write, the
// final flush or the close gives its one message, exit status 1 and no
// incomplete regular output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "reference.hpp"
#include "run.hpp"
#include "streams.hpp"

namespace {

constexpr ProgramVariant data_program = {
    .usage = "USES: TEST sourcefile destfile",
    .input = &plain_file,
    .closing_line = false,
};

constexpr std::int32_t flen = 1000;
const std::size_t listing_length = CListingLength(flen);
const std::string read_error = "Error while reading sourcefile <in.bin>.\n";

enum class Outcome { ready, read_error, write_error };

class ListAndCloseOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "binlist-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dirname = pattern;
        destname = dirname + "/out.c";
        write_error = "Error while writing destfile <" + destname + ">.\n";
    }
    void TearDown() override
    {
        std::remove(destname.c_str());
        rmdir(dirname.c_str());
    }
    // Opens the output file as the run does, then puts stream in place of
    // the stream on it: the file shows whether the run removes it.
    void OpenDest(OutputFile& dest, std::FILE* stream, bool removable)
    {
        ASSERT_TRUE(OpenOutput(destname.c_str(), dest));
        ASSERT_TRUE(dest.removable);
        std::fclose(dest.stream);
        dest.stream = stream;
        dest.removable = removable;
    }
    bool DestExists() const { return access(destname.c_str(), F_OK) == 0; }

    std::string dirname, destname, write_error;
};

// The output stream is a faulty one; the file at destname stands in for
// it, to show whether the run removes it.
TEST_F(ListAndCloseOutputTest, EveryFaultIsReported)
{
    struct Case {
        const char* what;
        std::size_t read_fails_at, write_fails_at;
        bool close_fails;
        Outcome outcome;
    };
    const Case cases[] = {
        {"first read", 0, never, false, Outcome::read_error},
        {"input ends early", flen - 1, never, false, Outcome::read_error},
        {"first write", never, 0, false, Outcome::write_error},
        {"write mid-listing", never, 100, false, Outcome::write_error},
        {"last byte, in the final flush", never, listing_length - 1, false, Outcome::write_error},
        {"close", never, never, true, Outcome::write_error},
        {"none", never, never, false, Outcome::ready},
    };
    for (const Case& c : cases) {
        for (const bool removable : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (removable ? ", regular" : ", device"));
            FaultyStream src, dst;
            src.data = Counting(flen);
            src.read_fails_at = c.read_fails_at;
            dst.write_fails_at = c.write_fails_at;
            dst.close_fails = c.close_fails;
            std::FILE* in = Open(src, "r");
            OutputFile dest;
            OpenDest(dest, Open(dst, "w"), removable);
            testing::internal::CaptureStdout();
            const int status = ListAndCloseOutput(data_program, in, "in.bin", dest, flen);
            const std::string console = testing::internal::GetCapturedStdout();
            std::fclose(in);
            switch (c.outcome) {
            case Outcome::ready:
                EXPECT_EQ(console, "");
                EXPECT_EQ(status, status_ready);
                EXPECT_EQ(dst.written.size(), listing_length);
                EXPECT_TRUE(DestExists());
                break;
            case Outcome::read_error:
                EXPECT_EQ(console, read_error);
                EXPECT_EQ(status, status_failed);
                EXPECT_EQ(DestExists(), !removable);
                break;
            case Outcome::write_error:
                EXPECT_EQ(console, write_error);
                EXPECT_EQ(status, status_failed);
                EXPECT_EQ(DestExists(), !removable);
                break;
            }
        }
    }
}

// A real output file, and an input that ends before flen bytes: the file
// is removed only when it may be.
TEST_F(ListAndCloseOutputTest, RemovesOnlyARemovableOutput)
{
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removable" : "not removable");
        FaultyStream src;
        src.data = Counting(10);
        std::FILE* in = Open(src, "r");
        OutputFile dest;
        ASSERT_TRUE(OpenOutput(destname.c_str(), dest));
        dest.removable = dest.removable && removable;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ListAndCloseOutput(data_program, in, "in.bin", dest, flen), status_failed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), read_error);
        EXPECT_EQ(DestExists(), !removable);
        std::fclose(in);
    }
}

// A small listing, read a few bytes per call and written through a small
// stream buffer, so that it takes many calls of each kind; a test makes
// every one of them fail in turn.
constexpr std::int32_t small_flen = 30;
constexpr std::size_t call_bytes = 7;
constexpr std::size_t out_buffer_bytes = 16;

struct Injected {
    int status;
    std::string console;
    std::size_t read_calls, write_calls;
};

class InjectedFaultTest : public ListAndCloseOutputTest {
protected:
    Injected Run(std::size_t read_call_fails, std::size_t write_call_fails, bool close_fails)
    {
        FaultyStream src, dst;
        src.data = Counting(small_flen);
        src.chunk = call_bytes;
        src.read_call_fails = read_call_fails;
        dst.write_call_fails = write_call_fails;
        dst.close_fails = close_fails;
        std::FILE* in = Open(src, "r");
        std::FILE* out = Open(dst, "w");
        std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
        OutputFile dest;
        OpenDest(dest, out, true);
        testing::internal::CaptureStdout();
        const int status = ListAndCloseOutput(data_program, in, "in.bin", dest, small_flen);
        std::fclose(in);
        return {status, testing::internal::GetCapturedStdout(), src.read_calls, dst.write_calls};
    }

    char out_buffer[out_buffer_bytes];
};

TEST_F(InjectedFaultTest, EveryReadWriteFlushAndCloseFailure)
{
    const Injected clean = Run(never, never, false);
    ASSERT_EQ(clean.status, status_ready);
    ASSERT_GT(clean.read_calls, 3u);
    ASSERT_GE(clean.write_calls, 2u);  // the opening with the rows, the final flush

    for (std::size_t k = 1; k <= clean.read_calls; ++k) {
        const Injected r = Run(k, never, false);
        EXPECT_EQ(r.status, status_failed) << "read call " << k;
        EXPECT_EQ(r.console, read_error) << "read call " << k;
        EXPECT_FALSE(DestExists()) << "read call " << k;
    }
    // The writes of the buffered stream happen in the listing and in the
    // flush of the close; either way the same message.
    for (std::size_t k = 1; k <= clean.write_calls; ++k) {
        const Injected w = Run(never, k, false);
        EXPECT_EQ(w.status, status_failed) << "write call " << k;
        EXPECT_EQ(w.console, write_error) << "write call " << k;
        EXPECT_FALSE(DestExists()) << "write call " << k;
    }
    const Injected c = Run(never, never, true);
    EXPECT_EQ(c.status, status_failed);
    EXPECT_EQ(c.console, write_error);
    EXPECT_FALSE(DestExists());
}

}  // namespace
