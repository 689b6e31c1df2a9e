// The output guard on Linux: the output is opened without being cut,
// told apart from the input on the two open descriptors, and cut only
// then; from the moment this run made it or cut it until it is kept,
// every signal that would end the process discards it first.
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "filequery_linux.hpp"
#include "outputguard.hpp"
#include "outputsteps.hpp"

namespace {

// The output while it is open, as an interruption or a failure finds it.
// Set only while the interruptions are blocked, so the handler never sees
// it half set; read by the handler and by the main flow with them blocked.
struct Guard {
    int fd = -1;                // a handle of the regular file to discard; -1: nothing to discard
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

// Every signal whose default action ends the process and that a handler
// can catch, but for the faults of the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): those of the user, the
// terminal, the timers and the limits, and the real-time ones. SIGPIPE
// and SIGXFSZ are ignored for the whole run (IgnoreWriteSignals); SIGKILL
// and SIGSTOP cannot be caught.
constexpr int named_interrupts[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool IsInterrupt(int sig)
{
    for (const int named : named_interrupts)
        if (sig == named)
            return true;
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

// What each of them did before the guard, where the guard took it over.
struct sigaction before_guard[NSIG];
bool taken_over[NSIG];

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig)
        if (IsInterrupt(sig))
            sigaddset(&set, sig);
    return set;
}

// The handler stays in place for as many signals as come: while it runs,
// all of them are blocked, so a second one waits, and the first ends the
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
    for (int sig = 1; sig < NSIG; ++sig) {
        // One the caller has us ignore stays ignored; one the host keeps for
        // itself (an emulator, a checker) is left to it.
        taken_over[sig] = IsInterrupt(sig) && sigaction(sig, nullptr, &before_guard[sig]) == 0 &&
                          before_guard[sig].sa_handler != SIG_IGN &&
                          sigaction(sig, &on_interrupt, nullptr) == 0;
    }
}

void RestoreInterruptHandlers()
{
    for (int sig = 1; sig < NSIG; ++sig)
        if (taken_over[sig])
            sigaction(sig, &before_guard[sig], nullptr);
}

// Holds the interruptions back; one that comes meanwhile waits until they
// are released. One the caller has blocked stays blocked.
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

// Write-only: a process that held a read end of its own FIFO output would
// never see its reader leave.
constexpr int write_flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

// Opens name for writing as it stands, cutting nothing and without
// waiting: a FIFO without a reader answers at once (ENXIO). Where no file
// is there, it makes one (created), and knows it made it: a file that was
// there is never taken for one made now. -1 when it cannot be opened or
// created.
int OpenUncut(const char* name, bool& created)
{
    // Bounded: a file that comes and goes between the opens.
    for (int tries = 0; tries < 8; ++tries) {
        // The file that is there, if any, as the path reaches it.
        created = false;
        int fd = open(name, write_flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        // None: it is made in the directory held for it, under the name
        // found there (where a link that leads to no file yet leads), so
        // that a discard removes this file, even where the directory has
        // been renamed or replaced meanwhile.
        fd = guard.dir >= 0 ? openat(guard.dir, guard.name, write_flags | O_CREAT | O_EXCL, 0666)
                            : open(name, write_flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether the opened output is the regular file or FIFO (a pipe) that
// standard output writes to, whose console lines would mix with the
// listing. A standard output that is closed, or a device, does not count.
Sameness SameAsStandardOutput(std::FILE* output)
{
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))
        return Sameness::different;
    return SameOpenFile(stdout, output);
}

// Which of the two files the output must not be it is, asked of the open
// files: opened when it is neither, failed when that cannot be told.
OutputOpen Clash(std::FILE* input, std::FILE* output)
{
    const Sameness as_input = SameOpenFile(input, output);
    if (as_input == Sameness::same)
        return OutputOpen::same_file;
    if (as_input == Sameness::different) {
        switch (SameAsStandardOutput(output)) {
        case Sameness::different:
            return OutputOpen::opened;
        case Sameness::same:
            return OutputOpen::standard_output;
        case Sameness::unknown:
            break;
        }
    }
    return OutputOpen::failed;
}

// Opens the output, called with the interruptions held: every step that
// can fail comes before anything is cut. Whether it is the input is asked
// of the two open files; only a regular file that is surely another is
// cut to nothing. The guard takes a file this run made from the moment it
// is there, and one that was there once it is cut, so that an
// interruption that comes through after the open finds it guarded.
OutputOpen OpenGuarded(const char* name, std::FILE* input, std::FILE*& out)
{
    // The guard's own handle of the output, so that it can still be cut
    // once its stream is closed, takes a descriptor had before the open:
    // an open that succeeds cannot then fail for want of one.
    const int spare = open("/", O_PATH | O_CLOEXEC);
    if (spare < 0)
        return OutputOpen::failed;
    bool created = false;
    const int fd = OpenUncut(name, created);
    if (fd < 0) {
        const int error = errno;
        close(spare);
        errno = error;
        return OutputOpen::failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Not even whether its name still names it can be told: a file made
        // now goes by the name it was made under.
        if (created && guard.dir >= 0)
            unlinkat(guard.dir, guard.name, 0);
        close(fd);
        close(spare);
        errno = EIO;
        return OutputOpen::failed;
    }
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
        guard.id = IdOf(st);
        guard.named = StillNames(guard.dir, guard.name, guard.id);
    }
    if (created)
        guard.fd = fd;
    std::FILE* stream = nullptr;
    OutputOpen clash = OutputOpen::failed;
    if (Blocking(fd) && (stream = fdopen(fd, "wb")) != nullptr)
        clash = Clash(input, stream);
    int own = -1;
    if (clash == OutputOpen::opened && regular)
        own = dup3(fd, spare, O_CLOEXEC);
    // Surely another file: only now is one that was there cut.
    const bool ready = clash == OutputOpen::opened && (!regular || own >= 0) &&
                       (created || !regular || ftruncate(fd, 0) == 0);
    if (!ready) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        guard.fd = -1;
        if (stream != nullptr)
            std::fclose(stream);
        else
            close(fd);
        close(own >= 0 ? own : spare);
        errno = EIO;  // not a FIFO that waits for its reader
        return clash == OutputOpen::opened ? OutputOpen::failed : clash;
    }
    if (regular)
        guard.fd = own;
    else
        close(spare);
    out = stream;
    return OutputOpen::opened;
}

// Opens name as OpenGuarded does, and waits for the reader of a FIFO with
// the interruptions let through.
OutputOpen CreateOutput(const char* name, std::FILE* input, std::FILE*& out)
{
    if (!FindOutput(name, guard.dir, guard.name))
        guard.dir = -1;
    // Bounded: a FIFO that turns into a file again and again between the
    // two opens.
    for (int tries = 0; tries < 8; ++tries) {
        sigset_t previous;
        HoldInterrupts(previous);
        const OutputOpen opened = OpenGuarded(name, input, out);
        const int error = errno;
        ReleaseInterrupts(previous);
        if (opened != OutputOpen::failed || error != ENXIO)
            return opened;
        // A FIFO: this open waits for its reader, and neither creates nor
        // cuts anything, so there is nothing to discard.
        const int fd = open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return OutputOpen::failed;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            std::FILE* const stream = fdopen(fd, "wb");
            const OutputOpen clash = stream != nullptr ? Clash(input, stream) : OutputOpen::failed;
            if (clash == OutputOpen::opened) {
                out = stream;
                return OutputOpen::opened;
            }
            if (stream != nullptr)
                std::fclose(stream);
            else
                close(fd);
            return clash;
        }
        // No longer a FIFO: open it again under the guard.
        close(fd);
    }
    return OutputOpen::failed;
}

}  // namespace

void IgnoreWriteSignals()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input, std::FILE*& out)
{
    out = nullptr;
    // Installed before the output exists; until it does, an interruption
    // has nothing to discard.
    InstallInterruptHandlers();
    const OutputOpen opened = CreateOutput(name, input, out);
    if (opened != OutputOpen::opened)
        EndOutputGuard(false);
    return opened;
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

bool OutputHolds(std::uint64_t bytes)
{
    struct stat st;
    return guard.fd < 0 ||
           (fstat(guard.fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == bytes);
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
