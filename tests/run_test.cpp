// The run once the input has passed its checks: every failure of a read
// gives its one message, exit status 1 and no incomplete output; a
// complete run leaves the listing.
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
    .notation = &c_notation,
    .closing_line = false,
};

constexpr std::int32_t flen = 1000;
const std::string read_error = "Error while reading sourcefile <in.bin>.\n";

enum class Outcome { ready, read_error };

class ListToOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "binlist-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dirname = pattern;
        destname = dirname + "/out.c";
    }
    void TearDown() override
    {
        std::remove(destname.c_str());
        rmdir(dirname.c_str());
    }
    FileName Dest() const { return {destname.c_str(), destname.c_str()}; }
    bool DestExists() const { return access(destname.c_str(), F_OK) == 0; }
    std::string DestContents() const
    {
        std::FILE* f = std::fopen(destname.c_str(), "rb");
        if (f == nullptr)
            return "";
        std::string all = Contents(f);
        std::fclose(f);
        return all;
    }

    std::string dirname, destname;
};

// The input stream is a faulty one; the output is a real file, which the
// run must remove on a failure.
TEST_F(ListToOutputTest, EveryInputFaultIsReported)
{
    struct Case {
        const char* what;
        std::size_t read_fails_at;
        Outcome outcome;
    };
    const Case cases[] = {
        {"first read", 0, Outcome::read_error},
        {"input ends early", flen - 1, Outcome::read_error},
        {"none", never, Outcome::ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyStream src;
        src.data = Counting(flen);
        src.read_fails_at = c.read_fails_at;
        std::FILE* in = Open(src, "r");
        testing::internal::CaptureStdout();
        const int status = ListToOutput(data_program, in, {"in.bin", "in.bin"}, Dest(), flen);
        const std::string console = testing::internal::GetCapturedStdout();
        std::fclose(in);
        switch (c.outcome) {
        case Outcome::ready:
            EXPECT_EQ(console, "");
            EXPECT_EQ(status, status_ready);
            EXPECT_EQ(DestContents(), ReferenceCListing(Counting(flen), flen));
            break;
        case Outcome::read_error:
            EXPECT_EQ(console, read_error);
            EXPECT_EQ(status, status_failed);
            EXPECT_FALSE(DestExists());
            break;
        }
    }
}

// An output that cannot be created: its message, and nothing made.
TEST_F(ListToOutputTest, OutputThatCannotBeCreated)
{
    const std::string nodir = dirname + "/no/out.c";
    std::FILE* in = InputOf(Counting(flen));
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        ListToOutput(data_program, in, {"in.bin", "in.bin"}, {nodir.c_str(), nodir.c_str()}, flen),
        status_failed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error while opening or creating destfile <" + nodir + ">.\n");
    std::fclose(in);
}

// A small listing, read a few bytes per call, so that it takes many read
// calls; a test makes every one of them fail in turn.
constexpr std::int32_t small_flen = 30;
constexpr std::size_t call_bytes = 7;

struct Injected {
    int status;
    std::string console;
    std::size_t read_calls;
};

class InjectedFaultTest : public ListToOutputTest {
protected:
    Injected Run(std::size_t read_call_fails)
    {
        FaultyStream src;
        src.data = Counting(small_flen);
        src.chunk = call_bytes;
        src.read_call_fails = read_call_fails;
        std::FILE* in = Open(src, "r");
        testing::internal::CaptureStdout();
        const int status = ListToOutput(data_program, in, {"in.bin", "in.bin"}, Dest(), small_flen);
        std::fclose(in);
        return {status, testing::internal::GetCapturedStdout(), src.read_calls};
    }
};

TEST_F(InjectedFaultTest, EveryReadFailure)
{
    const Injected clean = Run(never);
    ASSERT_EQ(clean.status, status_ready);
    ASSERT_GT(clean.read_calls, 3u);

    for (std::size_t k = 1; k <= clean.read_calls; ++k) {
        const Injected r = Run(k);
        EXPECT_EQ(r.status, status_failed) << "read call " << k;
        EXPECT_EQ(r.console, read_error) << "read call " << k;
        EXPECT_FALSE(DestExists()) << "read call " << k;
    }
}

}  // namespace
