// The run: every failure of a read gives its one message, exit status 1
// and no incomplete output, and a complete run leaves the listing; and the
// run's checks of its input and output, asked through file questions the
// test answers (FileQuestions), on every host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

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
const std::string read_error_line = "Error while reading sourcefile <in.bin>.\n";

// The end of a console line as GoogleTest gives the captured standard
// output back: read as text, so on Windows too a line feed.
const std::string line_end = "\n";

// A test's name as it goes to the file system (the names are ASCII).
std::basic_string<PathChar> PathOf(const std::string& name)
{
    return {name.begin(), name.end()};
}

// Everything in the file name, or "" where there is none.
std::string FileContents(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        return "";
    std::string all = Contents(f);
    std::fclose(f);
    return all;
}

class ListToOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        dirname = testing::TempDir() + "binlist-run-" + std::to_string(std::random_device{}());
        ASSERT_TRUE(std::filesystem::create_directory(dirname));
        destname = dirname + "/out.c";
        destpath = PathOf(destname);
    }
    void TearDown() override { std::filesystem::remove_all(dirname); }
    FileName Dest() const { return {destname.c_str(), destpath.c_str()}; }
    bool DestExists() const { return std::filesystem::exists(destname); }

    std::string dirname, destname;
    std::basic_string<PathChar> destpath;
};

// An output that cannot be created: its message, and nothing made.
TEST_F(ListToOutputTest, OutputThatCannotBeCreated)
{
    const std::string nodir = dirname + "/no/out.c";
    const std::basic_string<PathChar> nodir_path = PathOf(nodir);
    std::FILE* in = InputOf(Counting(flen));
    testing::internal::CaptureStdout();
    const int status = ListToOutput(data_program, in, {"in.bin", nullptr},
                                    {nodir.c_str(), nodir_path.c_str()}, flen);
    const std::string console = testing::internal::GetCapturedStdout();
    std::fclose(in);
    EXPECT_EQ(status, status_failed);
    EXPECT_EQ(console, "Error while opening or creating destfile <" + nodir + ">." + line_end);
    EXPECT_FALSE(std::filesystem::exists(nodir));
}

#if BINLIST_COOKIE_STREAMS

enum class Outcome { ready, read_error };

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
            EXPECT_EQ(FileContents(destname), ReferenceCListing(Counting(flen), flen));
            break;
        case Outcome::read_error:
            EXPECT_EQ(console, read_error_line);
            EXPECT_EQ(status, status_failed);
            EXPECT_FALSE(DestExists());
            break;
        }
    }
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
        EXPECT_EQ(r.console, read_error_line) << "read call " << k;
        EXPECT_FALSE(DestExists()) << "read call " << k;
    }
}

#endif  // BINLIST_COOKIE_STREAMS

// What the file questions answer in the test below, in place of the host.
struct Answers {
    bool opens;
    std::int32_t length;
    bool same_file;
    bool standard_output;
};
Answers answers;

constexpr std::int32_t answered_bytes = 14;

// The input the questions open: with streams made of functions, one that
// tells whether the run closed it.
#if BINLIST_COOKIE_STREAMS
FaultyStream opened_input;

std::FILE* OpenAnswered(const PathChar*)
{
    if (!answers.opens)
        return nullptr;
    opened_input = FaultyStream{};
    opened_input.data = Counting(14);
    return Open(opened_input, "r");
}
#else
std::FILE* OpenAnswered(const PathChar*)
{
    return answers.opens ? InputOf(Counting(14)) : nullptr;
}
#endif

const FileQuestions test_questions = {
    .open_input = OpenAnswered,
    .file_length = [](std::FILE*) { return answers.length; },
    .is_same_file = [](std::FILE*, const PathChar*) { return answers.same_file; },
    .is_standard_output = [](const PathChar*) { return answers.standard_output; },
};

// The checks of the run, in their order, through the file questions: each
// refusal writes its line after the banner and leaves an existing output
// as it was; with every answer clear, the listing is made. Whatever the
// ending, the input that opened is closed before the run returns.
TEST_F(ListToOutputTest, ChecksAskTheFileQuestions)
{
    struct Case {
        Answers answers;
        std::string line;  // after the banner; {} for "Ready!!!"
    };
    const std::string dest = destname;
    const Case cases[] = {
        {{false, answered_bytes, false, false}, "Error while opening sourcefile <in.bin>."},
        {{true, 0, false, false}, "Sourcefile has illegal size."},
        {{true, -1, true, true}, "Sourcefile has illegal size."},
        {{true, answered_bytes, true, true},
         "Error: Destfile <" + dest + "> is the same file as sourcefile <in.bin>."},
        {{true, answered_bytes, false, true},
         "Error: Destfile <" + dest + "> is the same file as standard output."},
        {{true, answered_bytes, false, false}, "Ready!!!"},
    };
    const std::basic_string<PathChar> inpath = PathOf("in.bin");
    char program_name[] = "TEST", in_name[] = "in.bin";
    std::string dest_name = destname;
    char* argc[] = {program_name, in_name, dest_name.data(), nullptr};
    const PathChar* paths[] = {nullptr, inpath.c_str(), destpath.c_str(), nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            std::FILE* f = std::fopen(destname.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("keep", f);
            std::fclose(f);
        }
        answers = c.answers;
#if BINLIST_COOKIE_STREAMS
        opened_input = FaultyStream{};
#endif
        testing::internal::CaptureStdout();
        const int status = ConvertRun(data_program, test_questions, 3, argc, paths);
        const std::string console = testing::internal::GetCapturedStdout();
        // The banner, then the one line.
        const std::size_t first = console.find(line_end);
        ASSERT_NE(first, std::string::npos) << console;
        EXPECT_EQ(console.substr(first + line_end.size()), c.line + line_end);
#if BINLIST_COOKIE_STREAMS
        EXPECT_EQ(opened_input.closed, c.answers.opens);
#endif
        if (c.line == "Ready!!!") {
            EXPECT_EQ(status, status_ready);
            EXPECT_EQ(FileContents(destname), ReferenceCListing(Counting(14), answered_bytes));
        } else {
            EXPECT_EQ(status, status_failed);
            EXPECT_EQ(FileContents(destname), "keep");
        }
    }
}

}  // namespace
