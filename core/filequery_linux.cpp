#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "files.hpp"
#include "outputsteps.hpp"

namespace {

FileId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Clears O_NONBLOCK, with which a file was opened so as not to wait.
bool Blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The output while it is open, as an interruption or a failure finds it.
// Set only while the interruptions are blocked, so the handler never sees
// it half set; read by the handler and by the main flow with them blocked.
struct Guard {
    int fd = -1;                // a handle of the regular file written; -1: nothing to discard
    FileId id{};                // that file
    int dir = -1;               // the directory that holds it, where it could be found
    char name[NAME_MAX + 1]{};  // its name there
    bool named = false;         // dir and name named it when it was opened
};
Guard guard;

// Whether name in dir, not following a link, is the file id. Safe in a
// signal handler.
bool StillNames(int dir, const char* name, const FileId& id)
{
    struct stat st;
    return dir >= 0 && fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id;
}

// Cuts the incomplete output to nothing, so that no name of it holds half
// a listing, then removes it where its name still names it. Safe in a
// signal handler.
void Discard()
{
    if (guard.fd < 0)
        return;
    if (ftruncate(guard.fd, 0) != 0) {
        // Nothing more can be done through the handle; the name may still go.
    }
    if (guard.named && StillNames(guard.dir, guard.name, guard.id))
        unlinkat(guard.dir, guard.name, 0);
}

// The signals that interrupt a run, and what they did before the guard.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t interrupt_count = sizeof interrupts / sizeof interrupts[0];
struct sigaction before_guard[interrupt_count];

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : interrupts)
        sigaddset(&set, sig);
    return set;
}

// The handler stays in place for as many signals as come: while it runs,
// all three are blocked, so a second one waits, and the first ends the
// process once the output is gone.
void OnInterrupt(int sig)
{
    Discard();
    struct sigaction end {};
    end.sa_handler = SIG_DFL;
    sigemptyset(&end.sa_mask);
    sigaction(sig, &end, nullptr);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);  // not reached: the signal has ended the process
}

void InstallInterruptHandlers()
{
    struct sigaction on_interrupt {};
    on_interrupt.sa_handler = OnInterrupt;
    on_interrupt.sa_mask = InterruptSet();
    for (std::size_t k = 0; k < interrupt_count; ++k) {
        sigaction(interrupts[k], nullptr, &before_guard[k]);
        // A signal the caller has us ignore stays ignored.
        if (before_guard[k].sa_handler != SIG_IGN)
            sigaction(interrupts[k], &on_interrupt, nullptr);
    }
}

void RestoreInterruptHandlers()
{
    for (std::size_t k = 0; k < interrupt_count; ++k)
        sigaction(interrupts[k], &before_guard[k], nullptr);
}

// Holds the interruptions back; one that comes meanwhile waits until they
// are released.
void HoldInterrupts(sigset_t& previous)
{
    const sigset_t set = InterruptSet();
    sigprocmask(SIG_BLOCK, &set, &previous);
}

void ReleaseInterrupts(const sigset_t& previous)
{
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Finds the directory and the name of the file that opening path reaches,
// following links in its last part as the open does, with no full path:
// each step goes from the directory handle of the one before. false when
// it cannot be told (a link into /proc that names no file, a path too
// long); the output is then discarded through its handle alone.
bool FindOutput(const char* path, int& dir, char (&name)[NAME_MAX + 1])
{
    char at_path[PATH_MAX];
    const std::size_t length = std::strlen(path);
    if (length >= sizeof at_path)
        return false;
    std::memcpy(at_path, path, length + 1);
    int at = AT_FDCWD;
    // As many links as the kernel follows (ELOOP).
    for (int links = 0; links <= 40; ++links) {
        char* const slash = std::strrchr(at_path, '/');
        const char* const last = slash != nullptr ? slash + 1 : at_path;
        const std::size_t last_length = std::strlen(last);
        if (last_length == 0 || last_length > NAME_MAX || std::strcmp(last, ".") == 0 ||
            std::strcmp(last, "..") == 0)
            break;
        std::memcpy(name, last, last_length + 1);
        const char* head = ".";
        if (slash == at_path)
            head = "/";
        else if (slash != nullptr) {
            *slash = '\0';
            head = at_path;
        }
        const int next = openat(at, head, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at != AT_FDCWD)
            close(at);
        if (next < 0)
            return false;
        at = next;
        const ssize_t n = readlinkat(at, name, at_path, sizeof at_path);
        if (n < 0) {
            // Not a link, or not there yet: this is the file the open makes.
            dir = at;
            return true;
        }
        if (static_cast<std::size_t>(n) >= sizeof at_path)
            break;
        at_path[n] = '\0';
    }
    if (at != AT_FDCWD)
        close(at);
    return false;
}

// Opens name for writing, creating it or cutting it to nothing, without
// waiting: a FIFO without a reader answers at once (ENXIO). Called with
// the interruptions held, it sets the guard on a regular file before any
// of them can come through. -1 when it cannot be opened or created.
int OpenGuarded(const char* name)
{
    // The guard's own handle of the output, so that it can still be cut
    // once its stream is closed, takes a descriptor had before the open:
    // an open that succeeds, and has cut the file, cannot then fail for
    // want of one.
    const int spare = open("/", O_PATH | O_CLOEXEC);
    if (spare < 0)
        return -1;
    // Write-only: a process that held a read end of its own FIFO output
    // would never see its reader leave.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    const int error = errno;
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !Blocking(fd))) {
        close(fd);
        close(spare);
        return -1;
    }
    if (fd < 0 || !S_ISREG(st.st_mode)) {
        // Not opened; or a device, or a FIFO with a reader: nothing to
        // discard.
        close(spare);
        errno = error;
        return fd;
    }
    guard.id = IdOf(st);
    guard.named = StillNames(guard.dir, guard.name, guard.id);
    guard.fd = dup3(fd, spare, O_CLOEXEC);
    if (guard.fd < 0) {
        guard.fd = fd;
        Discard();
        guard.fd = -1;
        close(fd);
        close(spare);
        return -1;
    }
    return fd;
}

// Opens name as OpenGuarded does, and waits for the reader of a FIFO with
// the interruptions let through.
int CreateOutput(const char* name)
{
    if (!FindOutput(name, guard.dir, guard.name))
        guard.dir = -1;
    // Bounded: a FIFO that turns into a file again and again between the
    // two opens.
    for (int tries = 0; tries < 8; ++tries) {
        sigset_t previous;
        HoldInterrupts(previous);
        int fd = OpenGuarded(name);
        const int error = errno;
        ReleaseInterrupts(previous);
        if (fd >= 0 || error != ENXIO)
            return fd;
        // A FIFO: this open waits for its reader, and neither creates nor
        // cuts anything, so there is nothing to discard.
        fd = open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
            return fd;
        // No longer a FIFO: open it again under the guard.
        close(fd);
    }
    return -1;
}

}  // namespace

std::FILE* OpenInput(const PathChar* path)
{
    // Not waiting for a writer: a FIFO opens at once, and is then refused
    // for its size.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here, but no byte of it can be read.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !Blocking(fd)) {
        close(fd);
        return nullptr;
    }
    std::FILE* const f = fdopen(fd, "rb");
    if (f == nullptr)
        close(fd);
    return f;
}

std::int32_t FileLength(std::FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode))
        return LengthOrMinusOne(st.st_size);
    // A block device's size is known in advance, and asking for it leaves
    // the read position alone.
    std::uint64_t bytes;
    if (S_ISBLK(st.st_mode) && ioctl(fileno(f), BLKGETSIZE64, &bytes) == 0 &&
        bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return LengthOrMinusOne(static_cast<std::int64_t>(bytes));
    return -1;
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    struct stat open, named;
    if (fstat(fileno(f), &open) != 0 || stat(path, &named) != 0)
        return false;
    // Two nodes of one block device are one file as well.
    if (S_ISBLK(open.st_mode) && S_ISBLK(named.st_mode))
        return open.st_rdev == named.st_rdev;
    return IdOf(open) == IdOf(named);
}

bool IsStandardOutput(const PathChar* path)
{
    struct stat out, named;
    if (fstat(STDOUT_FILENO, &out) != 0 || !(S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode)))
        return false;
    return stat(path, &named) == 0 && IdOf(out) == IdOf(named);
}

void ConsoleText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void EndConsoleLine()
{
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void IgnoreWriteSignals()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

std::FILE* CreateGuardedOutput(const PathChar* name)
{
    // Installed before the output exists; until it does, an interruption
    // has nothing to discard.
    InstallInterruptHandlers();
    const int fd = CreateOutput(name);
    std::FILE* const stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd >= 0)
            close(fd);
        EndOutputGuard(false);
    }
    return stream;
}

bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes)
{
    struct stat st;
    const int fd = fileno(destfile);
    if (bytes == 0 || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return true;
    int result;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    return result == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}

void EndOutputGuard(bool keep)
{
    sigset_t previous;
    HoldInterrupts(previous);
    if (!keep)
        Discard();
    if (guard.fd >= 0)
        close(guard.fd);
    if (guard.dir >= 0)
        close(guard.dir);
    guard = Guard{};
    RestoreInterruptHandlers();
    ReleaseInterrupts(previous);
}
