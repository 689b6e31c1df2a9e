// The output guard on every POSIX system, step by step: the output is
// opened without being cut, told apart from the input and from standard
// output on the open descriptors (OutputClash), locked for this run, and
// cut only then; from the moment this run made it or cut it until it is
// kept, every signal that would end the process discards it first. The
// jobs are units of their own (outputguard_posix.hpp names them); where a
// host does a step its own way, the header's last section names it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "filequery_posix.hpp"
#include "outputguard_posix.hpp"
#include "outputsteps.hpp"

namespace {

// What opening the output came to, within this unit.
enum class Opening {
    opened,
    same_file,
    standard_output,
    failed,
    no_reader,  // a FIFO that no one reads yet: opened again, to wait
    again,      // another run discarded the file while this one waited for it
};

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

Opening AfterLock(RunLock lock)
{
    switch (lock) {
    case RunLock::had:
        return Opening::opened;
    case RunLock::again:
        return Opening::again;
    case RunLock::failed:
        break;
    }
    return Opening::failed;
}

// Forgets what one try of the opening knew of the file it opened; where
// the output is (dir, name) stays for the next.
void ForgetOpened(OpenedOutput& output)
{
    output.regular = false;
    output.id = {};
    output.named = false;
    output.discard = -1;
    output.own = -1;
    output.fd = -1;
    output.written = 0;
}

// Opens the output, called with the interruptions held (previous is the
// mask to let them through with): every step that can fail comes before
// anything is cut. Whether it is the input or standard output is asked of
// the open files (OutputClash); a regular file that is surely neither is
// locked, and only then cut to nothing. The guard takes a file this run
// made from the moment it is there, and one that was there once it is
// cut, so that an interruption that comes through after the open finds it
// guarded.
Opening OpenGuarded(const char* name, std::FILE* input, std::FILE*& out, const sigset_t& previous)
{
    OpenedOutput& output = run_files.output;
    ForgetOpened(output);
    // The guard's own handle of the output, so that it can still be cut
    // once its stream is closed, takes a descriptor had before the open:
    // an open that succeeds cannot then fail for want of one.
    int reserved = ReserveDescriptor();
    if (reserved < 0)
        return Opening::failed;
    bool created = false;
    const int fd = OpenUncut(name, output, created);
    if (fd < 0) {
        const Opening opening = errno == ENXIO ? Opening::no_reader : Opening::failed;
        CloseUnused(reserved);
        return opening;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Without its status the file cannot be told apart from the input:
        // one this run made is removed by the name it was made under, and
        // one that was there is left as it was.
        if (created && output.dir >= 0 && unlinkat(output.dir, output.name, 0) != 0) {
            // It stays, empty, as this run made it.
        }
        CloseUnused(fd);
        CloseUnused(reserved);
        return Opening::failed;
    }
    output.regular = S_ISREG(st.st_mode);
    if (output.regular) {
        output.id = IdOf(st);
        output.named = StillNames(output.dir, output.name, output.id);
    }
    if (created)
        output.discard = fd;
    Opening opening = AfterClash(OutputClash(input, fd));
    // O_NONBLOCK means nothing to a regular file once it is open; a file
    // that is not regular is written as it comes: a block device from its
    // start, a FIFO waiting for its reader.
    if (opening == Opening::opened && !output.regular &&
        !ClearStatusFlags(fd, O_NONBLOCK | O_APPEND))
        opening = Opening::failed;
    // The guard's own handle, in the place of the reserved one.
    if (opening == Opening::opened && output.regular) {
        if (DuplicateOnto(fd, reserved)) {
            output.own = reserved;
            reserved = -1;
        } else {
            opening = Opening::failed;
        }
    }
    if (opening == Opening::opened && output.regular)
        opening = AfterLock(LockForRun(fd, previous));
    std::FILE* stream = nullptr;
    if (opening == Opening::opened) {
        output.fd = fd;
        stream = OutputStream(output);
        if (stream == nullptr)
            opening = Opening::failed;
    }
    // Surely another file, and this run's alone: only now is it cut. One
    // this run made is cut as well: another run may have opened, locked,
    // filled and kept it in the moment before this one took the lock.
    if (opening == Opening::opened && output.regular && ftruncate(fd, 0) != 0)
        opening = Opening::failed;
    // A cut that changed the input shows the output to be the input after
    // all, by a way no question above could see: it is said so, and the
    // file, which is the input's, is not removed (discard is still -1).
    if (opening == Opening::opened && output.regular && !created && InputChanged(input))
        opening = Opening::same_file;
    if (opening != Opening::opened) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        output.discard = -1;
        if (stream != nullptr) {
            if (std::fclose(stream) != 0) {
                // Nothing was written through it.
            }
        } else {
            CloseUnused(fd);
        }
        CloseUnused(output.own);
        CloseUnused(reserved);
        ForgetOpened(output);
        return opening;
    }
    if (output.regular)
        output.discard = output.own;
    CloseUnused(reserved);
    out = stream;
    return Opening::opened;
}

// A FIFO that no one reads yet, opened again to wait for its reader with
// the interruptions let through: this open cuts nothing, so there is
// nothing to discard. again when name is no longer a FIFO.
Opening OpenFifo(const char* name, std::FILE* input, std::FILE*& out)
{
    OpenedOutput& output = run_files.output;
    const int fd = OpenWaiting(name);
    if (fd < 0)
        return Opening::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        CloseUnused(fd);
        return Opening::again;
    }
    const Opening opening = AfterClash(OutputClash(input, fd));
    std::FILE* stream = nullptr;
    if (opening == Opening::opened) {
        ForgetOpened(output);
        output.fd = fd;
        stream = OutputStream(output);
    }
    if (stream == nullptr) {
        CloseUnused(fd);
        ForgetOpened(output);
        return opening == Opening::opened ? Opening::failed : opening;
    }
    out = stream;
    return Opening::opened;
}

// Opens name as OpenGuarded does, and waits for the reader of a FIFO.
OutputOpen CreateOutput(const char* name, std::FILE* input, std::FILE*& out)
{
    OpenedOutput& output = run_files.output;
    output.path = name;
    if (!FindOutput(name, output.dir, output.name))
        output.dir = -1;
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
    // The whole listing, in the file that the output's name still names,
    // as the open followed it: a name removed, renamed or replaced (by
    // another file or a link to one) while the run wrote is no listing
    // under that name.
    const OpenedOutput& output = run_files.output;
    struct stat st, named;
    return !output.regular ||
           (fstat(output.own, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == bytes &&
            output.path != nullptr && stat(output.path, &named) == 0 && IdOf(named) == output.id);
}

void EndOutputGuard(bool keep)
{
    sigset_t previous;
    HoldInterrupts(previous);
    if (!keep)
        Discard();
    // The output's stream, closed before, has flushed every write and told
    // of any that failed; nothing more is written through these.
    CloseUnused(run_files.output.own);
    CloseUnused(run_files.output.dir);
    run_files.output = OpenedOutput{};
    ReleaseInterrupts(previous);
}
