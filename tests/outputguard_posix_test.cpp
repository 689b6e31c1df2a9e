// The POSIX output guard's units on their own: the path walk that finds
// the output's directory and last name, and the signals that discard an
// output before they end the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "filequery_posix.hpp"
#include "outputguard_posix.hpp"

namespace {

class PosixGuardTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = testing::TempDir() + "binlist-guard-" + std::to_string(std::random_device{}());
        ASSERT_TRUE(std::filesystem::create_directories(root + "/sub"));
        Touch(root + "/sub/file");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static void Touch(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void Link(const std::string& name, const std::string& target) const
    {
        ASSERT_EQ(symlink(target.c_str(), (root + "/" + name).c_str()), 0) << name;
    }

    std::string root;
};

// Whether the open directory dir is the directory path.
bool IsDirectory(int dir, const std::string& path)
{
    struct stat a, b;
    return fstat(dir, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The directory and last name that opening a path reaches, through the
// links of its last part, as the open that makes a file does.
TEST_F(PosixGuardTest, PathWalkFindsTheDirectoryAndNameTheOpenReaches)
{
    Link("relative", "sub/file");
    Link("absolute", root + "/sub/file");
    Link("chain", "relative");
    Link("dangling", "sub/new");
    Link("up", "../" + std::filesystem::path(root).filename().string() + "/sub/file");
    Link("loop1", "loop2");
    Link("loop2", "loop1");
    const std::string long_name(NAME_MAX + 1, 'n');
    struct Case {
        std::string path;
        bool found;
        std::string dir, name;
    };
    const Case cases[] = {
        {root + "/new", true, root, "new"},
        {root + "/sub/file", true, root + "/sub", "file"},
        {root + "//sub//file", true, root + "/sub", "file"},
        {root + "/relative", true, root + "/sub", "file"},
        {root + "/absolute", true, root + "/sub", "file"},
        {root + "/chain", true, root + "/sub", "file"},
        {root + "/dangling", true, root + "/sub", "new"},
        {root + "/up", true, root + "/sub", "file"},
        {"/binlist-no-such-file", true, "/", "binlist-no-such-file"},
        {root + "/loop1", false, "", ""},
        {root + "/sub/", false, "", ""},
        {root + "/sub/.", false, "", ""},
        {root + "/sub/..", false, "", ""},
        {root + "/" + long_name, false, "", ""},
        {root + "/missing/new", false, "", ""},
        {std::string(PATH_MAX, '/'), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size() > 200 ? c.path.substr(0, 200) + "..." : c.path);
        int dir = -1;
        char name[NAME_MAX + 1] = {};
        const bool found = FindOutput(c.path.c_str(), dir, name);
        EXPECT_EQ(found, c.found);
        if (found && c.found) {
            EXPECT_TRUE(IsDirectory(dir, c.dir));
            EXPECT_STREQ(name, c.name.c_str());
        }
        if (found)
            close(dir);
    }
}

// The signals the guard takes: every one whose default ends the process
// and that a handler can catch, but for the faults of the program itself
// and the two a failed write would give.
TEST(PosixSignals, TheGuardTakesTheSignalsThatEndARun)
{
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX})
        EXPECT_TRUE(IsInterrupt(sig)) << sig;
    for (const int sig :
         {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE, SIGXFSZ, SIGKILL,
          SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGURG})
        EXPECT_FALSE(IsInterrupt(sig)) << sig;
    const sigset_t set = InterruptSet();
    for (int sig = 1; sig < NSIG; ++sig)
        EXPECT_EQ(sigismember(&set, sig) == 1, IsInterrupt(sig)) << sig;
}

// Guards the file path as the output guard does once it has cut it: its
// handle to discard, its directory and its name there.
void Guard(const std::string& dir, const std::string& name)
{
    OpenedOutput& output = run_files.output;
    output.dir = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::snprintf(output.name, sizeof output.name, "%s", name.c_str());
    output.discard = openat(output.dir, name.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st;
    if (output.discard >= 0 && fstat(output.discard, &st) == 0) {
        output.regular = true;
        output.id = IdOf(st);
        output.named = true;
    }
}

// In a child of its own: a signal that ends the run discards the guarded
// output first, then ends the process by itself; one held back meanwhile
// does so once it is let through; one the caller has us ignore stays
// ignored.
TEST_F(PosixGuardTest, ASignalDiscardsTheOutputThenEndsTheProcess)
{
    const std::string file = root + "/sub/file";
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held back, then let through" : "at once");
        Touch(file);
        EXPECT_EXIT(
            {
                signal(SIGUSR2, SIG_IGN);
                sigset_t previous;
                HoldInterrupts(previous);
                InstallInterruptHandlers();
                ReleaseInterrupts(previous);
                struct sigaction now;
                if (sigaction(SIGUSR2, nullptr, &now) != 0 || now.sa_handler != SIG_IGN)
                    _exit(3);
                raise(SIGUSR2);
                Guard(root + "/sub", "file");
                if (run_files.output.discard < 0)
                    _exit(4);
                if (held)
                    HoldInterrupts(previous);
                raise(SIGTERM);
                if (held) {
                    // Still here, and still guarded: the mark tells so.
                    if (access(file.c_str(), F_OK) != 0 ||
                        mkdir((root + "/held").c_str(), 0700) != 0)
                        _exit(5);
                    ReleaseInterrupts(previous);
                }
                _exit(6);
            },
            testing::KilledBySignal(SIGTERM), "");
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::exists(root + "/held"), held);
    }
}

}  // namespace
