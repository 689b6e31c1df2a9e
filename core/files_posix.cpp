#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "files.hpp"

static_assert(max_path_bytes >= PATH_MAX, "realpath needs PATH_MAX bytes");

namespace {

FileId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether path, not following a link in its last part, names the file id.
// Safe to call from a signal handler.
bool StillNames(const char* path, const FileId& id)
{
    struct stat st;
    return lstat(path, &st) == 0 && IdOf(st) == id;
}

void RemoveIfStillThere(const OutputFile& out)
{
    if (out.removable && StillNames(out.path, out.id))
        unlink(out.path);
}

// The signals that interrupt a run, and what they did before the guard.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t interrupt_count = sizeof interrupts / sizeof interrupts[0];
struct sigaction before_guard[interrupt_count];

// The output that an interruption removes; set only while it is guarded.
std::atomic<const OutputFile*> guarded{nullptr};
static_assert(std::atomic<const OutputFile*>::is_always_lock_free);

void OnInterrupt(int sig)
{
    if (const OutputFile* out = guarded.load())
        RemoveIfStillThere(*out);
    // The handler was reset to the default on entry, and the signal is
    // blocked until the handler returns: then it ends the process.
    raise(sig);
}

void InstallInterruptHandlers()
{
    struct sigaction on_interrupt {};
    on_interrupt.sa_handler = OnInterrupt;
    on_interrupt.sa_flags = SA_RESETHAND;
    sigemptyset(&on_interrupt.sa_mask);
    for (const int sig : interrupts)
        sigaddset(&on_interrupt.sa_mask, sig);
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

}  // namespace

std::FILE* OpenInput(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here, but no byte of it can be read.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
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
    return fstat(fileno(f), &st) == 0 ? LengthOf(st.st_size) : -1;
}

bool IsSameFile(std::FILE* f, const char* path)
{
    struct stat open, named;
    return fstat(fileno(f), &open) == 0 && stat(path, &named) == 0 && IdOf(open) == IdOf(named);
}

bool IsStandardOutput(const char* path)
{
    struct stat out, named;
    if (fstat(STDOUT_FILENO, &out) != 0 || !(S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode)))
        return false;
    return stat(path, &named) == 0 && IdOf(out) == IdOf(named);
}

void IgnoreWriteSignals()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool OpenOutput(const char* name, OutputFile& out)
{
    out.stream = nullptr;
    out.name = name;
    out.removable = false;
    out.id = {};
    out.path[0] = '\0';

    // Installed before the open, which waits for a reader when the output
    // is a FIFO, so that the wait can be interrupted.
    InstallInterruptHandlers();
    // Write-only: a process that held a read end of its own FIFO output
    // would never see its reader leave.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::FILE* const stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd >= 0)
            close(fd);
        RestoreInterruptHandlers();
        return false;
    }
    out.stream = stream;

    // The file written is the one the open reached, through any links; a
    // link itself is never removed.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && realpath(name, out.path) != nullptr) {
        out.id = IdOf(st);
        out.removable = StillNames(out.path, out.id);
    }
    guarded.store(&out);
    return true;
}

bool ReserveOutput(const OutputFile& out, std::uint64_t bytes)
{
    struct stat st;
    const int fd = fileno(out.stream);
    if (bytes == 0 || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return true;
    int result;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    return result == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}

void FinishOutput(const OutputFile& out, bool keep)
{
    sigset_t block, previous;
    sigemptyset(&block);
    for (const int sig : interrupts)
        sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &previous);
    if (!keep)
        RemoveIfStillThere(out);
    guarded.store(nullptr);
    RestoreInterruptHandlers();
    // An interruption that came meanwhile now takes its earlier action.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
