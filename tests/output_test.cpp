// The output's life in WriteOutput: kept only when it was filled and
// closed, otherwise gone, whatever stood there before; never made when it
// cannot be created.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "output.hpp"
#include "signals.hpp"
#include "streams.hpp"

#ifdef _WIN32
#include <io.h>
#define fileno _fileno
#define close _close
#else
#include <sys/resource.h>
#endif

namespace {

// A test's name as it goes to the file system (the test names are ASCII).
std::basic_string<PathChar> PathOf(const std::string& name)
{
    return {name.begin(), name.end()};
}

constexpr const char* text = "unsigned char xxxxxx[0] =\r\n{\r\n};\r\n";

ListStatus WriteText(std::FILE* f)
{
    return std::fputs(text, f) >= 0 ? ListStatus::ok : ListStatus::write_failed;
}

#ifndef _WIN32
// The file size limit the tests began with.
const rlimit size_limit = [] {
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &limit);
    return limit;
}();
#endif

// Leaves the text in the stream's buffer, where it cannot be written: the
// close, which writes it, fails.
ListStatus WriteOnlyAtClose(std::FILE* f)
{
#ifdef _WIN32
    return WriteText(f) == ListStatus::ok && close(fileno(f)) == 0 ? ListStatus::ok
                                                                   : ListStatus::write_failed;
#else
    // The stream writes through a sink of the guard's, whose descriptor
    // the fill does not know: the file size limit stops the write instead,
    // and is lifted once the output is done with (ClosedAtCloseFails).
    static char buffer[BUFSIZ];
    SetRunSignals();
    rlimit limit = size_limit;
    limit.rlim_cur = 10;
    return std::setvbuf(f, buffer, _IOFBF, sizeof buffer) == 0 && WriteText(f) == ListStatus::ok &&
                   setrlimit(RLIMIT_FSIZE, &limit) == 0
               ? ListStatus::ok
               : ListStatus::write_failed;
#endif
}

// Lifts the limit WriteOnlyAtClose set.
void ClosedAtCloseFails()
{
#ifndef _WIN32
    setrlimit(RLIMIT_FSIZE, &size_limit);
#endif
}

class WriteOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        destname = testing::TempDir() + "binlist-output-" + std::to_string(getpid()) + ".out";
        std::remove(destname.c_str());
        input = InputOf("the input");
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override
    {
        std::fclose(input);
        std::remove(destname.c_str());
    }

    // What stands at destname, or nullptr for nothing.
    bool Contents(std::string& all) const
    {
        std::FILE* f = std::fopen(destname.c_str(), "rb");
        if (f == nullptr)
            return false;
        all = ::Contents(f);
        std::fclose(f);
        return true;
    }
    void Prior() const
    {
        std::FILE* f = std::fopen(destname.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("an older listing, longer than the new one will be", f);
        std::fclose(f);
    }

    std::string destname;
    std::FILE* input = nullptr;
};

TEST_F(WriteOutputTest, KeptOnlyWhenFilledAndClosed)
{
    struct Case {
        const char* what;
        ListStatus (*fill)(std::FILE*);
        OutputStatus status;
    };
    const Case cases[] = {
        {"filled", WriteText, OutputStatus::written},
        {"a write fails after writing",
         [](std::FILE* f) {
             (void)WriteText(f);
             return ListStatus::write_failed;
         },
         OutputStatus::write_failed},
        {"a read fails after writing",
         [](std::FILE* f) {
             (void)WriteText(f);
             return ListStatus::read_failed;
         },
         OutputStatus::read_failed},
        {"a read fails at once", [](std::FILE*) { return ListStatus::read_failed; },
         OutputStatus::read_failed},
        // What the stream holds cannot be written: the close fails.
        {"close fails", WriteOnlyAtClose, OutputStatus::write_failed},
    };
    for (const Case& c : cases) {
        for (const bool prior : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (prior ? ", over an older file" : ", new file"));
            if (prior)
                Prior();
            auto fill = c.fill;
            EXPECT_EQ(WriteOutput(host_output_steps, PathOf(destname).c_str(), input,
                                  std::strlen(text), fill),
                      c.status);
            ClosedAtCloseFails();
            std::string got;
            if (c.status == OutputStatus::written) {
                ASSERT_TRUE(Contents(got));
                EXPECT_EQ(got, text);
            } else {
                EXPECT_FALSE(Contents(got)) << "left: " << got;
            }
            std::remove(destname.c_str());
        }
    }
}

TEST_F(WriteOutputTest, NotCreatedWhereItCannotBe)
{
    const std::string nodir = destname + ".missing/out";
    bool called = false;
    auto fill = [&](std::FILE*) {
        called = true;
        return ListStatus::ok;
    };
    EXPECT_EQ(WriteOutput(host_output_steps, PathOf(nodir).c_str(), input, 10, fill),
              OutputStatus::not_opened);
    EXPECT_FALSE(called);
}

// A file that holds other than what was announced is no listing.
TEST_F(WriteOutputTest, DiscardedWhenItHoldsOtherThanAnnounced)
{
    for (const std::size_t bytes : {std::strlen(text) - 1, std::strlen(text) + 1}) {
        SCOPED_TRACE(bytes);
        Prior();
        auto fill = WriteText;
        EXPECT_EQ(WriteOutput(host_output_steps, PathOf(destname).c_str(), input, bytes, fill),
                  OutputStatus::write_failed);
        std::string got;
        EXPECT_FALSE(Contents(got)) << "left: " << got;
    }
}

// The output opened is the input: nothing is cut, written or removed.
TEST_F(WriteOutputTest, TheInputIsNeverTouched)
{
    Prior();
    std::FILE* same = std::fopen(destname.c_str(), "rb");
    ASSERT_NE(same, nullptr);
    bool called = false;
    auto fill = [&](std::FILE*) {
        called = true;
        return ListStatus::ok;
    };
    EXPECT_EQ(WriteOutput(host_output_steps, PathOf(destname).c_str(), same, 10, fill),
              OutputStatus::same_file);
    EXPECT_FALSE(called);
    std::fclose(same);
    std::string got;
    ASSERT_TRUE(Contents(got));
    EXPECT_EQ(got, "an older listing, longer than the new one will be");
}

// The steps of a test: the stream each case gives, and what WriteOutput
// told the steps.
struct FakeSteps {
    OutputOpen opened = OutputOpen::opened;
    bool reserves = true;
    bool holds = true;
    bool close_fails = false;  // the stream's close fails, with every byte in place
    // What the run told them.
    bool ended = false, kept = false;
    std::uint64_t reserved = 0, asked = 0;
#if BINLIST_COOKIE_STREAMS
    FaultyStream stream;
#endif
};
FakeSteps fake;

OutputOpen FakeCreate(const PathChar*, std::FILE*, std::FILE*& out)
{
    out = nullptr;
    if (fake.opened != OutputOpen::opened)
        return fake.opened;
#if BINLIST_COOKIE_STREAMS
    fake.stream = FaultyStream{};
    fake.stream.close_fails = fake.close_fails;
    out = Open(fake.stream, "w");
#else
    out = EmptyOutput();
#endif
    return out != nullptr ? OutputOpen::opened : OutputOpen::failed;
}

bool FakeReserve(std::FILE*, std::uint64_t bytes)
{
    fake.reserved = bytes;
    return fake.reserves;
}

bool FakeHolds(std::uint64_t bytes)
{
    fake.asked = bytes;
    return fake.holds;
}

void FakeEnd(bool keep)
{
    fake.ended = true;
    fake.kept = keep;
}

const OutputSteps fake_steps = {
    .create_guarded = FakeCreate,
    .reserve = FakeReserve,
    .holds = FakeHolds,
    .end_guard = FakeEnd,
};

// Each step's answer, given by the test: a result for each, and the
// output kept only when every step and the fill succeeded.
TEST(WriteOutputSteps, KeptOnlyWhenEveryStepSucceeds)
{
    struct Case {
        const char* what;
        FakeSteps steps;
        OutputStatus status;
        bool filled, ended, kept;
    };
    const auto steps = [](auto set) {
        FakeSteps s;
        set(s);
        return s;
    };
    const Case cases[] = {
        {"every step succeeds", FakeSteps{}, OutputStatus::written, true, true, true},
        {"the reservation fails", steps([](FakeSteps& s) { s.reserves = false; }),
         OutputStatus::write_failed, false, true, false},
        {"the file holds another length", steps([](FakeSteps& s) { s.holds = false; }),
         OutputStatus::write_failed, true, true, false},
        {"the close fails with every byte in place",
         steps([](FakeSteps& s) { s.close_fails = true; }), OutputStatus::write_failed, true, true,
         false},
        {"the opened output is the input",
         steps([](FakeSteps& s) { s.opened = OutputOpen::same_file; }), OutputStatus::same_file,
         false, false, false},
        {"the opened output is standard output's",
         steps([](FakeSteps& s) { s.opened = OutputOpen::standard_output; }),
         OutputStatus::standard_output, false, false, false},
        {"the output does not open", steps([](FakeSteps& s) { s.opened = OutputOpen::failed; }),
         OutputStatus::not_opened, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.steps.close_fails && !BINLIST_COOKIE_STREAMS) {
            std::printf("skipped here: %s (a stream made of functions)\n", c.what);
            continue;
        }
        fake = c.steps;
        bool filled = false;
        auto fill = [&](std::FILE* f) {
            filled = true;
            return WriteText(f);
        };
        EXPECT_EQ(WriteOutput(fake_steps, PathOf("out").c_str(), nullptr, std::strlen(text), fill),
                  c.status);
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(fake.ended, c.ended);
        EXPECT_EQ(fake.kept, c.kept);
        if (c.ended) {
            EXPECT_EQ(fake.reserved, std::strlen(text));
        }
        if (c.filled && !c.steps.close_fails) {
            EXPECT_EQ(fake.asked, std::strlen(text));
        }
#if BINLIST_COOKIE_STREAMS
        if (c.filled && c.status != OutputStatus::written) {
            // Every byte reached the file: the step's answer alone decides.
            EXPECT_EQ(fake.stream.written, text);
        }
#endif
    }
}

}  // namespace
