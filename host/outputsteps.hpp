// The host's steps of the output's life, which WriteOutput (output.cpp)
// alone takes, in this order; posix/outputguard_posix.cpp (with each POSIX
// host's outputcalls) or win32/outputguard_win32.cpp defines them. Nothing
// else calls them, so the guard cannot be left on or the stream leaked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "filequery.hpp"

enum class OutputOpen {
    opened,           // the stream is open on a file that is not the input
    same_file,        // the opened file is the input
    standard_output,  // the opened file is what standard output writes to
    failed,           // it could not be opened or created, or told apart
};

// Puts the interruption guard in place, then opens name for writing bytes
// only, creating it where there is none. Before anything is cut it asks
// whether the opened file is the input (SameOpenFile), or the file, pipe
// or block device that standard output writes to (on Windows the file);
// only when it is surely neither is a regular file locked (a run waits
// here for another that holds it) and cut to nothing, and from then on,
// or from the moment this run made it, it is guarded. On Linux the
// stream of a regular file fails a write once the file holds less than
// was written to it (another program cut it). The stream is set in out
// only on opened. Otherwise out is nullptr, an existing file is as it
// was, one this run made is gone, and the guard is ended: the next step
// is none.
[[nodiscard]] OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input,
                                             std::FILE*& out);

// Reserves bytes of disk space for the output when it is a regular file,
// without changing its size, where that pays: on Linux not on tmpfs,
// whose free space is compared with bytes instead, and not for a listing
// of under 4 KiB; with POSIX's calls alone, never. false only when the
// space cannot be had (the disk is full, a quota or the file size
// limit): a file system that cannot reserve space is no failure.
[[nodiscard]] bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes);

// Once the stream is closed: whether a regular output holds exactly bytes,
// as the guard's own handle finds it. true for a FIFO or a device.
[[nodiscard]] bool OutputHolds(std::uint64_t bytes);

// Once the stream is closed: discards the output unless keep, and ends
// the guard.
void EndOutputGuard(bool keep);
