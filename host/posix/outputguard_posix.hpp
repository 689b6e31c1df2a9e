// What each POSIX host does its own way for the output guard
// (outputguard_posix.cpp): Linux's in linux/outputcalls_linux.cpp, with
// Linux's own calls; the others' in posix/outputcalls_posix.cpp, with
// POSIX's alone.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens the directory path (from the directory at, or AT_FDCWD) only to
// find names in it and to hold a descriptor. -1 when it cannot.
[[nodiscard]] int OpenDirectory(int at, const char* path);

// Makes spare a second descriptor of fd, closed on exec, in one step.
// false when it cannot; spare is then still open.
[[nodiscard]] bool DuplicateOnto(int fd, int spare);

enum class Lock {
    had,   // this run holds the lock on the whole output, or there are none to hold
    held,  // another holds it, and this run did not wait
    failed,
};

// Takes the lock on the whole of the regular output fd, so that one run
// writes it at a time; with wait, waits for another that holds it.
[[nodiscard]] Lock LockOutput(int fd, bool wait);

// A write-only stream on the output fd, which closing the stream closes;
// nullptr when it cannot be had (fd is then still open).
[[nodiscard]] std::FILE* OutputStream(int fd, bool regular);

// Once the output's stream is closed, or was never had: forgets it.
void EndOutputStream();
