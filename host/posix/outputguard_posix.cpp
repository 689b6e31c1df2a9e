// The output guard on every POSIX system: the output is opened without
// being cut, told apart from the input and from standard output on the
// open descriptors, locked for this run, and cut only then; from the
// moment this run made it or cut it until it is kept, every signal that
// would end the process discards it first. Where a host does a step its
// own way, outputguard_posix.hpp names it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "filequery_posix.hpp"
#include "outputguard_posix.hpp"
#include "outputsteps.hpp"
#include "signals.hpp"

namespace {

// --- The guard: what a discard needs, and the discard itself.

// The output while it is open, as an interruption or a failure finds it.
// Set only while the interruptions are held, so the handler never sees it
// half set.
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

// Removes the output where its name still names it. Safe in a signal
// handler.
void RemoveByName()
{
    if (guard.named && StillNames(guard.dir, guard.name, guard.id) &&
        unlinkat(guard.dir, guard.name, 0) != 0) {
        // The directory does not let it go: it stays, cut to nothing.
    }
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
    RemoveByName();
}

// --- The signals: which end a run, the handler, holding them back.

// Every signal whose default action ends the process and that a handler
// can catch, but for the faults of the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): those of the user, the
// terminal, the timers and the limits, SIGPOLL where the system has it
// (Linux's SIGIO; where SIGIO is a signal of its own, as on macOS and the
// BSDs, it is ignored by default), Linux's own SIGPWR and SIGSTKFLT, and
// the real-time ones where the system has them. SIGPIPE and SIGXFSZ are
// ignored for the whole run (SetRunSignals); SIGKILL and SIGSTOP
// cannot be caught.
constexpr int named_interrupts[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef __linux__
    SIGPWR,  SIGSTKFLT,
#endif
};

bool IsInterrupt(int sig)
{
    for (const int named : named_interrupts)
        if (sig == named)
            return true;
#ifdef SIGRTMIN
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
#else
    return false;
#endif
}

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
// process once the output is gone. With no output to discard it ends the
// process at once, as the default action would, so it is never taken away
// again.
void OnInterrupt(int sig)
{
    Discard();
    struct sigaction end = {};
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

// Called with the interruptions held, so that none comes while some have
// their handler and others not: each handler is set in one call, which
// also tells what was there. One the caller has us ignore is set back to
// ignored (a pending one goes); one the host keeps for itself (an
// emulator, a checker) refuses the call and is left to it. Once in
// place, the handlers stay for the life of the process.
void InstallInterruptHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction on_interrupt = {};
    on_interrupt.sa_handler = OnInterrupt;
    on_interrupt.sa_mask = InterruptSet();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction before;
        if (IsInterrupt(sig) && sigaction(sig, &on_interrupt, &before) == 0 &&
            before.sa_handler == SIG_IGN && sigaction(sig, &before, nullptr) != 0) {
            // Not set back: the signal now discards the output and ends the
            // run, as an unguarded one would end it.
        }
    }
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

// --- The path: the directory and the name the output is opened under.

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
        const int next = OpenDirectory(at, head);
        if (at != AT_FDCWD && close(at) != 0) {
            // A directory handle that found a name: nothing was written
            // through it.
        }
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
    if (at != AT_FDCWD && close(at) != 0) {
        // As above: nothing was written through it.
    }
    return false;
}

// --- Opening without a cut, and which file the opened one is.

// Write-only: a process that held a read end of its own FIFO output would
// never see its reader leave. Appending: a regular output that another
// program cuts mid-run then gets no hole that the next write fills up to
// the size this run expects, but is found shorter than what was written.
// A file that is not regular is written as it comes (Writing).
constexpr int write_flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;

// Opens name for writing as it stands, cutting nothing and without
// waiting: a FIFO without a reader answers at once (ENXIO). Where no file
// is there, it makes one (created), and knows it made it: a file that was
// there is never taken for one made now. Every open carries O_CREAT, so
// the kernel's protections of files in sticky directories (Linux's
// fs.protected_regular, fs.protected_fifos) apply as to any open that may
// create. -1 when it cannot be opened or created, with errno telling why.
int OpenUncut(const char* name, bool& created)
{
    // Made in the directory held for it, under the name found there (where
    // a link that leads to no file yet leads), so that a discard removes
    // this file, even where the directory has been renamed or replaced
    // meanwhile.
    created = true;
    const int fd = guard.dir >= 0
                       ? openat(guard.dir, guard.name, write_flags | O_CREAT | O_EXCL, 0666)
                       : open(name, write_flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
        return fd;
    // Only a file that is there is opened as it stands: had the first open
    // failed for another reason and a file come meanwhile, this run would
    // take a file it made for one it found, and leave it behind.
    if (errno != EEXIST)
        return -1;
    // The file that is there, as the path reaches it.
    created = false;
    return open(name, write_flags | O_CREAT, 0666);
}

// What opening the output came to, within this unit.
enum class Opening {
    opened,
    same_file,
    standard_output,
    failed,
    no_reader,  // a FIFO that no one reads yet: opened again, to wait
    again,      // another run discarded the file while this one waited for it
};

// The output must be neither the input nor what standard output writes
// to: the opened output shares bytes with either, or with none, or it
// cannot be told.
enum class Clash { none, input, standard_output, unknown };

// Asks it of the output's open descriptor fd, whose status is st: the
// input, or the regular file, FIFO (a pipe) or block device that standard
// output writes to, whose console lines would mix with the listing. A
// standard output that is closed, or a character device, does not count.
Clash ClashOf(std::FILE* input, int fd, const struct stat& st)
{
    Node output, other;
    if (!NodeOf(fd, st, output))
        return Clash::unknown;
    // A stream with no file under it (made of functions) is no file on the
    // disk.
    if (fileno(input) >= 0) {
        if (!StreamNode(input, other))
            return Clash::unknown;
        switch (SharesBytes(other, output)) {
        case Sameness::same:
            return Clash::input;
        case Sameness::unknown:
            return Clash::unknown;
        case Sameness::different:
            break;
        }
    }
    struct stat standard;
    if (fstat(STDOUT_FILENO, &standard) != 0 ||
        !(S_ISREG(standard.st_mode) || S_ISFIFO(standard.st_mode) || S_ISBLK(standard.st_mode)))
        return Clash::none;
    if (!NodeOf(STDOUT_FILENO, standard, other))
        return Clash::unknown;
    switch (SharesBytes(other, output)) {
    case Sameness::same:
        return Clash::standard_output;
    case Sameness::unknown:
        return Clash::unknown;
    case Sameness::different:
        break;
    }
    return Clash::none;
}

// Where a clash leaves the opening: going on only where there is none.
Opening AfterClash(Clash clash)
{
    switch (clash) {
    case Clash::none:
        return Opening::opened;
    case Clash::input:
        return Opening::same_file;
    case Clash::standard_output:
        return Opening::standard_output;
    case Clash::unknown:
        break;
    }
    return Opening::failed;
}

// Clears O_NONBLOCK and O_APPEND, with which a file that is not regular
// was opened: a block device is written from its start, and a FIFO waits.
bool Writing(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_APPEND)) == 0;
}

// --- One writer at a time.

// Takes the lock on the regular output fd for this run. Where another run
// holds it, this one waits for it to finish, with the interruptions let
// through (previous) and nothing of its own to discard meanwhile. again
// when that run discarded the file meanwhile.
Opening LockForRun(int fd, const sigset_t& previous)
{
    switch (LockOutput(fd, false)) {
    case Lock::had:
        return Opening::opened;
    case Lock::failed:
        return Opening::failed;
    case Lock::held:
        break;
    }
    guard.fd = -1;
    sigset_t held;
    sigprocmask(SIG_SETMASK, &previous, &held);
    const Lock waited = LockOutput(fd, true);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    if (waited != Lock::had)
        return Opening::failed;
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_nlink == 0 ||
        (guard.named && !StillNames(guard.dir, guard.name, guard.id)))
        return Opening::again;
    return Opening::opened;
}

// --- The output's opening, step by step.

// Closes a descriptor of the output that nothing was written through, or
// the spare one.
void CloseUnused(int fd)
{
    if (fd >= 0 && close(fd) != 0) {
        // Nothing was written through it: nothing is lost.
    }
}

// Opens the output, called with the interruptions held (previous is the
// mask to let them through with): every step that can fail comes before
// anything is cut. Whether it is the input is asked of the two open
// files; a regular file that is surely another is locked, and only then
// cut to nothing. The guard takes a file this run made from the moment it
// is there, and one that was there once it is cut, so that an
// interruption that comes through after the open finds it guarded.
Opening OpenGuarded(const char* name, std::FILE* input, std::FILE*& out, const sigset_t& previous)
{
    // The guard's own handle of the output, so that it can still be cut
    // once its stream is closed, takes a descriptor had before the open:
    // an open that succeeds cannot then fail for want of one.
    int spare = OpenDirectory(AT_FDCWD, "/");
    if (spare < 0)
        return Opening::failed;
    bool created = false;
    const int fd = OpenUncut(name, created);
    if (fd < 0) {
        const Opening opening = errno == ENXIO ? Opening::no_reader : Opening::failed;
        CloseUnused(spare);
        return opening;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Without its status the file cannot be told apart from the input:
        // one this run made is removed by the name it was made under, and
        // one that was there is left as it was.
        if (created && guard.dir >= 0 && unlinkat(guard.dir, guard.name, 0) != 0) {
            // It stays, empty, as this run made it.
        }
        CloseUnused(fd);
        CloseUnused(spare);
        return Opening::failed;
    }
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
        guard.id = IdOf(st);
        guard.named = StillNames(guard.dir, guard.name, guard.id);
    }
    if (created)
        guard.fd = fd;
    Opening opening = AfterClash(ClashOf(input, fd, st));
    // O_NONBLOCK means nothing to a regular file once it is open.
    if (opening == Opening::opened && !regular && !Writing(fd))
        opening = Opening::failed;
    // The guard's own handle, in the place of the spare one.
    int own = -1;
    if (opening == Opening::opened && regular) {
        if (DuplicateOnto(fd, spare)) {
            own = spare;
            spare = -1;
        } else {
            opening = Opening::failed;
        }
    }
    if (opening == Opening::opened && regular)
        opening = LockForRun(fd, previous);
    std::FILE* stream = nullptr;
    if (opening == Opening::opened) {
        stream = OutputStream(fd, regular);
        if (stream == nullptr)
            opening = Opening::failed;
    }
    // Surely another file, and this run's alone: only now is it cut. One
    // this run made is cut as well: another run may have opened, locked,
    // filled and kept it in the moment before this one took the lock.
    if (opening == Opening::opened && regular && ftruncate(fd, 0) != 0)
        opening = Opening::failed;
    if (opening != Opening::opened) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        guard.fd = -1;
        if (stream != nullptr) {
            if (std::fclose(stream) != 0) {
                // Nothing was written through it.
            }
            EndOutputStream();
        } else {
            CloseUnused(fd);
        }
        CloseUnused(own);
        CloseUnused(spare);
        return opening;
    }
    if (regular)
        guard.fd = own;
    CloseUnused(spare);
    out = stream;
    return Opening::opened;
}

// A FIFO that no one reads yet, opened again to wait for its reader with
// the interruptions let through: this open cuts nothing, so there is
// nothing to discard. again when name is no longer a FIFO.
Opening OpenFifo(const char* name, std::FILE* input, std::FILE*& out)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Opening::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        CloseUnused(fd);
        return Opening::again;
    }
    const Opening opening = AfterClash(ClashOf(input, fd, st));
    std::FILE* const stream = opening == Opening::opened ? OutputStream(fd, false) : nullptr;
    if (stream == nullptr) {
        CloseUnused(fd);
        return opening == Opening::opened ? Opening::failed : opening;
    }
    out = stream;
    return Opening::opened;
}

// Opens name as OpenGuarded does, and waits for the reader of a FIFO.
OutputOpen CreateOutput(const char* name, std::FILE* input, std::FILE*& out)
{
    if (!FindOutput(name, guard.dir, guard.name))
        guard.dir = -1;
    // Bounded: a FIFO that turns into a file again and again between the
    // two opens, a file discarded by another run again and again.
    for (int tries = 0; tries < 8; ++tries) {
        sigset_t previous;
        HoldInterrupts(previous);
        InstallInterruptHandlers();
        Opening opening = OpenGuarded(name, input, out, previous);
        ReleaseInterrupts(previous);
        if (opening == Opening::no_reader)
            opening = OpenFifo(name, input, out);
        switch (opening) {
        case Opening::opened:
            return OutputOpen::opened;
        case Opening::same_file:
            return OutputOpen::same_file;
        case Opening::standard_output:
            return OutputOpen::standard_output;
        case Opening::failed:
        case Opening::no_reader:
            return OutputOpen::failed;
        case Opening::again:
            break;
        }
    }
    return OutputOpen::failed;
}

}  // namespace

void SetRunSignals()
{
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        // Not for these two signals, which every POSIX system has: a
        // failed write would then end the run by its signal.
    }
}

OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input, std::FILE*& out)
{
    out = nullptr;
    const OutputOpen opened = CreateOutput(name, input, out);
    if (opened != OutputOpen::opened)
        EndOutputGuard(false);
    return opened;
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
    // The output's stream, closed before, has flushed every write and told
    // of any that failed; nothing more is written through these.
    CloseUnused(guard.fd);
    CloseUnused(guard.dir);
    guard = Guard{};
    EndOutputStream();
    ReleaseInterrupts(previous);
}
