// The output guard on Linux: the output is opened without being cut,
// told apart from the input on the two open descriptors, and cut only
// then; from the moment this run made it or cut it until it is kept,
// every signal that would end the process discards it first.
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
    struct sigaction on_interrupt {};
    on_interrupt.sa_handler = OnInterrupt;
    on_interrupt.sa_mask = InterruptSet();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction before;
        if (IsInterrupt(sig) && sigaction(sig, &on_interrupt, &before) == 0 &&
            before.sa_handler == SIG_IGN)
            sigaction(sig, &before, nullptr);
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
// never see its reader leave. Appending: a regular output that another
// program cuts mid-run then gets no hole that the next write fills up to
// the size this run expects, but is found shorter than what was written
// (Sink). A file that is not regular is written as it comes (Writing).
constexpr int write_flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;

// Opens name for writing as it stands, cutting nothing and without
// waiting: a FIFO without a reader answers at once (ENXIO). Where no file
// is there, it makes one (created), and knows it made it: a file that was
// there is never taken for one made now. Every open carries O_CREAT, so
// the kernel's protections of files in sticky directories
// (fs.protected_regular, fs.protected_fifos) apply as to any open that may
// create. -1 when it cannot be opened or created.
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
    // The file that is there, as the path reaches it.
    created = false;
    return open(name, write_flags | O_CREAT, 0666);
}

// Which of the two files the output must not be it is, asked of the
// output's open descriptor fd, whose status is st: the input, or the
// regular file, FIFO (a pipe) or block device that standard output writes
// to, whose console lines would mix with the listing. A standard output
// that is closed, or a character device, does not count. opened when it
// is neither, failed when that cannot be told.
OutputOpen Clash(std::FILE* input, int fd, const struct stat& st)
{
    Node output, other;
    if (!NodeOf(fd, st, output))
        return OutputOpen::failed;
    // A stream with no file under it (made of functions) is no file on the
    // disk.
    if (fileno(input) >= 0) {
        if (!StreamNode(input, other))
            return OutputOpen::failed;
        if (SharesBytes(other, output))
            return OutputOpen::same_file;
    }
    struct stat standard;
    if (fstat(STDOUT_FILENO, &standard) != 0 ||
        !(S_ISREG(standard.st_mode) || S_ISFIFO(standard.st_mode) || S_ISBLK(standard.st_mode)))
        return OutputOpen::opened;
    if (!NodeOf(STDOUT_FILENO, standard, other))
        return OutputOpen::failed;
    return SharesBytes(other, output) ? OutputOpen::standard_output : OutputOpen::opened;
}

// The output's stream writes through this sink: before each write to a
// regular file after the first, the file must hold at least what this run
// has written, or another program has cut it; that write then fails. A
// cut just before a write is found by the next write or by the size at
// the end (OutputHolds): the output appends, so no write fills a hole.
struct Sink {
    int fd = -1;
    bool regular = false;
    std::uint64_t written = 0;
};
Sink sink;

// As the stream asks: the bytes written, or 0 with errno telling why.
ssize_t SinkWrite(void* cookie, const char* data, std::size_t n)
{
    Sink& to = *static_cast<Sink*>(cookie);
    if (to.regular && to.written > 0) {
        struct stat st;
        if (fstat(to.fd, &st) != 0)
            return 0;
        if (static_cast<std::uint64_t>(st.st_size) < to.written) {
            errno = EIO;
            return 0;
        }
    }
    const ssize_t wrote = write(to.fd, data, n);
    if (wrote < 0)
        return 0;
    if (wrote == 0)
        errno = EIO;  // nothing written and no reason: no use asking again
    to.written += static_cast<std::uint64_t>(wrote);
    return wrote;
}

int SinkClose(void* cookie)
{
    Sink& to = *static_cast<Sink*>(cookie);
    const int fd = to.fd;
    to.fd = -1;
    return close(fd);
}

// A write-only stream on fd, through the sink; nullptr when it cannot be
// had (fd is then still open).
std::FILE* SinkStream(int fd, bool regular)
{
    sink = {fd, regular, 0};
    const cookie_io_functions_t functions = {
        .read = nullptr, .write = SinkWrite, .seek = nullptr, .close = SinkClose};
    std::FILE* const stream = fopencookie(&sink, "w", functions);
    if (stream == nullptr)
        sink = Sink{};
    return stream;
}

// Clears O_NONBLOCK and O_APPEND, with which a file that is not regular
// was opened: a block device is written from its start, and a FIFO waits.
bool Writing(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_APPEND)) == 0;
}

// Takes the lock on the whole of a regular output: one run writes it at a
// time. 0 when it is had, or where the file system has no locks to give;
// otherwise -1, with errno EAGAIN when another holds it and wait is false.
int Lock(int fd, bool wait)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole);
    while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL))
        return 0;
    if (result != 0 && errno == EACCES)
        errno = EAGAIN;
    return result;
}

// What OpenGuarded found besides its answer: the opened file went away
// while the run waited for another's lock on it, and is to be opened anew.
enum class Again { no, yes };

// Opens the output, called with the interruptions held (previous is the
// mask to let them through with): every step that can fail comes before
// anything is cut. Whether it is the input is asked of the two open
// files; a regular file that is surely another is locked, waiting with
// the interruptions let through while another run holds it, and only
// then cut to nothing. The guard takes a file this run made from the
// moment it is there, and one that was there once it is cut, so that an
// interruption that comes through after the open finds it guarded.
OutputOpen OpenGuarded(const char* name, std::FILE* input, std::FILE*& out,
                       const sigset_t& previous, Again& again)
{
    again = Again::no;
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
    OutputOpen clash = Clash(input, fd, st);
    // O_NONBLOCK means nothing to a regular file once it is open.
    if (clash == OutputOpen::opened && !regular && !Writing(fd))
        clash = OutputOpen::failed;
    int own = -1;
    bool cut = !created;
    if (clash == OutputOpen::opened && regular) {
        own = dup3(fd, spare, O_CLOEXEC);
        if (own >= 0 && Lock(fd, false) != 0) {
            if (errno != EAGAIN)
                clash = OutputOpen::failed;
            else {
                // Another run writes it: this one waits for it to finish,
                // with nothing of its own to discard meanwhile, and then
                // cuts what it left.
                guard.fd = -1;
                cut = true;
                sigset_t held;
                sigprocmask(SIG_SETMASK, &previous, &held);
                const int locked = Lock(fd, true);
                sigprocmask(SIG_SETMASK, &held, nullptr);
                struct stat now;
                if (locked != 0)
                    clash = OutputOpen::failed;
                else if (fstat(fd, &now) != 0 || now.st_nlink == 0 ||
                         (guard.named && !StillNames(guard.dir, guard.name, guard.id))) {
                    // The other run discarded it: this run begins anew.
                    clash = OutputOpen::failed;
                    again = Again::yes;
                }
            }
        }
    }
    std::FILE* const stream =
        clash == OutputOpen::opened && (!regular || own >= 0) ? SinkStream(fd, regular) : nullptr;
    // Surely another file: only now is one that was there cut.
    const bool ready = stream != nullptr && (!regular || !cut || ftruncate(fd, 0) == 0);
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
    // two opens, a file discarded by another run again and again.
    for (int tries = 0; tries < 8; ++tries) {
        sigset_t previous;
        HoldInterrupts(previous);
        InstallInterruptHandlers();
        Again again;
        const OutputOpen opened = OpenGuarded(name, input, out, previous, again);
        const int error = errno;
        ReleaseInterrupts(previous);
        if (again == Again::yes)
            continue;
        if (opened != OutputOpen::failed || error != ENXIO)
            return opened;
        // A FIFO: this open waits for its reader, and cuts nothing, so there
        // is nothing to discard.
        const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return OutputOpen::failed;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            OutputOpen clash = Clash(input, fd, st);
            std::FILE* const stream = clash == OutputOpen::opened ? SinkStream(fd, false) : nullptr;
            if (stream != nullptr) {
                out = stream;
                return OutputOpen::opened;
            }
            close(fd);
            return clash == OutputOpen::opened ? OutputOpen::failed : clash;
        }
        // No longer a FIFO: open it again under the guard.
        close(fd);
    }
    return OutputOpen::failed;
}

// Below this many bytes a listing is not reserved: it is written in one
// call, which a full disk fails as soon as a reservation would.
constexpr std::uint64_t reserve_from = 4096;

}  // namespace

void IgnoreWriteSignals()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input, std::FILE*& out)
{
    out = nullptr;
    const OutputOpen opened = CreateOutput(name, input, out);
    if (opened != OutputOpen::opened)
        EndOutputGuard(false);
    return opened;
}

bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes)
{
    const int fd = sink.fd;
    if (destfile == nullptr || !sink.regular || fd < 0 || bytes < reserve_from ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return true;
    // On a file system in memory the reservation costs more than it saves:
    // there the free space is looked at instead, which another writer can
    // still take before the listing does.
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
        const auto block = static_cast<std::uint64_t>(fs.f_bsize > 0 ? fs.f_bsize : 1);
        if (static_cast<std::uint64_t>(fs.f_bavail) < (bytes + block - 1) / block) {
            errno = ENOSPC;
            return false;
        }
        return true;
    }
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
    sink = Sink{};
    ReleaseInterrupts(previous);
}
