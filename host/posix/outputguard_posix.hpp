// What the output guard's units on every POSIX system share, one section
// a unit, and at the end what each POSIX host does its own way: Linux's
// in linux/outputcalls_linux.cpp, with Linux's own calls; the others' in
// posix/outputcalls_posix.cpp, with POSIX's alone. The output's state is
// run_files.output (runfiles_posix.hpp).
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "runfiles_posix.hpp"

// --- The discard (discard_posix.cpp). Safe in a signal handler.

// Whether name in dir, not following a link, is the file id.
[[nodiscard]] bool StillNames(int dir, const char* name, const FileId& id);

// Cuts the incomplete output to nothing through run_files.output.discard,
// so that no name of it holds half a listing, then removes it where its
// name still names it. Nothing when there is nothing to discard.
void Discard();

// --- The signals (signals_posix.cpp).

// Whether sig is one the guard takes: its default action ends the process
// and a handler can catch it, and it is not a fault of the program itself.
[[nodiscard]] bool IsInterrupt(int sig);

// Every signal IsInterrupt takes.
[[nodiscard]] sigset_t InterruptSet();

// Puts the handler in place for every signal IsInterrupt takes, once for
// the life of the process; called with them held (HoldInterrupts). A
// signal the caller has us ignore stays ignored. The handler discards the
// output and ends the process by the signal.
void InstallInterruptHandlers();

// Holds the interruptions back; one that comes meanwhile waits until they
// are released. One the caller has blocked stays blocked.
void HoldInterrupts(sigset_t& previous);
void ReleaseInterrupts(const sigset_t& previous);

// --- The path (outputpath_posix.cpp).

// Finds the directory and the name of the file that opening path reaches,
// following links in its last part as the open does, with no full path:
// each step goes from the directory handle of the one before. dir is then
// open. false when it cannot be told (a link into /proc that names no
// file, a path too long); the output is then discarded through its handle
// alone.
[[nodiscard]] bool FindOutput(const char* path, int& dir, char (&name)[NAME_MAX + 1]);

// --- The open without a cut (outputopen_posix.cpp).

// Opens the output for writing as it stands, cutting nothing and without
// waiting: a FIFO without a reader answers at once (ENXIO). Where no file
// is there, it makes one in the directory output.dir under output.name
// (or by path where the directory was not found), and created says so: a
// file that was there is never taken for one made now. -1 when it cannot
// be opened or created, with errno telling why.
[[nodiscard]] int OpenUncut(const char* path, const OpenedOutput& output, bool& created);

// Opens path again for writing, now waiting for the reader of a FIFO.
[[nodiscard]] int OpenWaiting(const char* path);

// The flags the output is opened with, beside O_CREAT: write-only,
// appending, without waiting.
extern const int write_flags;

// A descriptor held for the guard's own handle of the output, had before
// the output is opened and put in its place then (DuplicateOnto): that of
// the root directory, which every process can open. -1 when the process
// has no descriptor to spare.
[[nodiscard]] int ReserveDescriptor();

// Closes a descriptor that nothing was written through.
void CloseUnused(int fd);

// --- One writer at a time (outputlock_posix.cpp).

enum class Lock {
    had,   // this run holds the lock on the whole output, or there are none to hold
    held,  // another holds it, and this run did not wait
    failed,
};

// Takes the lock on the whole of the regular output fd, so that one run
// writes it at a time; with wait, waits for another that holds it (a
// signal that comes ends the wait only by ending the run).
[[nodiscard]] Lock LockOutput(int fd, bool wait);

// What taking the lock for this run came to.
enum class RunLock {
    had,
    failed,
    again,  // the run that held it discarded the file meanwhile
};

// Takes the lock on the regular output fd for this run. Where another run
// holds it, this one waits for it to finish, with the interruptions let
// through (previous) and nothing of its own to discard meanwhile.
[[nodiscard]] RunLock LockForRun(int fd, const sigset_t& previous);

// --- Each POSIX host's own.

// Opens the directory path (from the directory at, or AT_FDCWD) only to
// find names in it and to hold a descriptor. -1 when it cannot.
[[nodiscard]] int OpenDirectory(int at, const char* path);

// Makes spare a second descriptor of fd, closed on exec, in one step.
// false when it cannot; spare is then still open.
[[nodiscard]] bool DuplicateOnto(int fd, int spare);

// The lock call of the host on the whole of fd, with wait or without: 0,
// or -1 with errno telling why, as the call gives it (EINTR too).
[[nodiscard]] int LockCall(int fd, bool wait);

// A write-only stream on output.fd, which closing the stream closes, and
// which counts in output.written what it writes; nullptr when it cannot be
// had (the descriptor is then still open).
[[nodiscard]] std::FILE* OutputStream(OpenedOutput& output);
