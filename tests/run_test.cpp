// The run once the output is open: every failure of a read, a write, the
// flush or the close gives its one message, exit status 1 and no
// incomplete regular output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "reference.hpp"
#include "run.hpp"
#include "streams.hpp"

namespace {

constexpr ProgramVariant DATA = {
    .usage = "USES: TEST sourcefile destfile",
    .inputword = "sourcefile",
    .sizemessage = "Sourcefile has illegal size.",
    .minsize = 0,
    .headerstep = nullptr,
    .format = ListingFormat::carray,
    .closingline = false,
};

constexpr std::int32_t FLEN = 1000;
const std::size_t LISTINGLENGTH = CListingLength(FLEN);

enum class Outcome { ready, readerror, writeerror };

struct FaultCase {
    const char* what;
    std::size_t readfailat, writefailat;
    bool closefails;
    Outcome outcome;
};

const FaultCase FAULTS[] = {
    {"first read", 0, NEVER, false, Outcome::readerror},
    {"input ends early", FLEN - 1, NEVER, false, Outcome::readerror},
    {"first write", NEVER, 0, false, Outcome::writeerror},
    {"write mid-listing", NEVER, 100, false, Outcome::writeerror},
    {"last byte, in the flush", NEVER, LISTINGLENGTH - 1, false, Outcome::writeerror},
    {"close", NEVER, NEVER, true, Outcome::writeerror},
    {"none", NEVER, NEVER, false, Outcome::ready},
};

class ListAndCloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/binlist-run-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dirname = dir;
        destname = dirname + "/out.c";
    }
    void TearDown() override
    {
        std::remove(destname.c_str());
        rmdir(dirname.c_str());
    }
    // Stands in for the output file, to see whether the run removes it.
    void MakeDest()
    {
        std::FILE* f = std::fopen(destname.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    bool DestExists() const { return access(destname.c_str(), F_OK) == 0; }

    std::string dirname, destname;
};

// The output stream is a faulty one; the file at destname stands in for
// it, to show whether the run removes it.
TEST_F(ListAndCloseTest, EveryFaultIsReported)
{
    for (const FaultCase& c : FAULTS) {
        for (const bool removable : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (removable ? ", regular" : ", device"));
            FaultyStream src, dst;
            src.data = Counting(FLEN);
            src.readfailat = c.readfailat;
            dst.writefailat = c.writefailat;
            dst.closefails = c.closefails;
            MakeDest();
            std::FILE* in = Open(src, "r");
            std::FILE* out = Open(dst, "w");
            testing::internal::CaptureStdout();
            const int status =
                ListAndClose(DATA, in, "in.bin", out, destname.c_str(), removable, FLEN);
            const std::string console = testing::internal::GetCapturedStdout();
            switch (c.outcome) {
            case Outcome::ready:
                EXPECT_EQ(console, "Ready!!!\n");
                EXPECT_EQ(status, EXIT_READY);
                EXPECT_EQ(dst.written.size(), LISTINGLENGTH);
                EXPECT_TRUE(DestExists());
                break;
            case Outcome::readerror:
                EXPECT_EQ(console, "Error while reading sourcefile <in.bin>.\n");
                EXPECT_EQ(status, EXIT_ERROR);
                EXPECT_EQ(DestExists(), !removable);
                break;
            case Outcome::writeerror:
                EXPECT_EQ(console, "Error while writing destfile <" + destname + ">.\n");
                EXPECT_EQ(status, EXIT_ERROR);
                EXPECT_EQ(DestExists(), !removable);
                break;
            }
        }
    }
}

TEST_F(ListAndCloseTest, RemovesARegularOutputThatCannotBeCompleted)
{
    FaultyStream src;
    src.data = Counting(10);  // fewer than FLEN
    std::FILE* in = Open(src, "r");
    std::FILE* out = std::fopen(destname.c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListAndClose(DATA, in, "in.bin", out, destname.c_str(), true, FLEN), EXIT_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error while reading sourcefile <in.bin>.\n");
    EXPECT_FALSE(DestExists());
}

TEST_F(ListAndCloseTest, KeepsAnOutputThatIsNotRemovable)
{
    FaultyStream src;
    std::FILE* in = Open(src, "r");
    MakeDest();
    std::FILE* out = std::fopen(destname.c_str(), "w+b");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListAndClose(DATA, in, "in.bin", out, destname.c_str(), false, FLEN), EXIT_ERROR);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(DestExists());
}

}  // namespace

namespace {

// A small listing, read a few bytes per call and written through a small
// stream buffer, so that it takes many calls of each kind; a test makes
// every one of them fail in turn.
constexpr std::int32_t SMALL = 30;
constexpr std::size_t CALLBYTES = 7;
constexpr std::size_t OUTBUFFER = 16;

struct Injected {
    int status;
    std::string console;
    std::size_t readcalls, writecalls;
};

}  // namespace

class InjectedFaultTest : public ListAndCloseTest {
protected:
    Injected Run(std::size_t readcallfails, std::size_t writecallfails, bool closefails)
    {
        FaultyStream src, dst;
        src.data = Counting(SMALL);
        src.chunk = CALLBYTES;
        src.readcallfails = readcallfails;
        dst.writecallfails = writecallfails;
        dst.closefails = closefails;
        MakeDest();
        std::FILE* in = Open(src, "r");
        std::FILE* out = Open(dst, "w");
        std::setvbuf(out, outbuffer, _IOFBF, sizeof outbuffer);
        testing::internal::CaptureStdout();
        const int status = ListAndClose(DATA, in, "in.bin", out, destname.c_str(), true, SMALL);
        return {status, testing::internal::GetCapturedStdout(), src.readcalls, dst.writecalls};
    }

    char outbuffer[OUTBUFFER];
};

TEST_F(InjectedFaultTest, EveryReadWriteFlushAndCloseFailure)
{
    const Injected clean = Run(NEVER, NEVER, false);
    ASSERT_EQ(clean.status, EXIT_READY);
    ASSERT_GT(clean.readcalls, 3u);
    ASSERT_GE(clean.writecalls, 3u);  // opening text, rows, final flush
    const std::string readerror = "Error while reading sourcefile <in.bin>.\n";
    const std::string writeerror = "Error while writing destfile <" + destname + ">.\n";

    for (std::size_t k = 1; k <= clean.readcalls; ++k) {
        const Injected r = Run(k, NEVER, false);
        EXPECT_EQ(r.status, EXIT_ERROR) << "read call " << k;
        EXPECT_EQ(r.console, readerror) << "read call " << k;
        EXPECT_FALSE(DestExists()) << "read call " << k;
    }
    // The writes of the buffered stream happen in the listing and in the
    // run's final flush; either way the same message.
    for (std::size_t k = 1; k <= clean.writecalls; ++k) {
        const Injected w = Run(NEVER, k, false);
        EXPECT_EQ(w.status, EXIT_ERROR) << "write call " << k;
        EXPECT_EQ(w.console, writeerror) << "write call " << k;
        EXPECT_FALSE(DestExists()) << "write call " << k;
    }
    const Injected c = Run(NEVER, NEVER, true);
    EXPECT_EQ(c.status, EXIT_ERROR);
    EXPECT_EQ(c.console, writeerror);
    EXPECT_FALSE(DestExists());
}
