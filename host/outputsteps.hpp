// The host's steps of the output's life, which WriteOutput (output.cpp)
// alone takes, in this order, through the record OutputSteps;
// posix/outputguard_posix.cpp (with the guard's other units and each
// POSIX host's outputcalls) or win32/outputguard_win32.cpp defines them.
// Nothing else calls them, so the guard cannot be left on or the stream
// leaked.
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

// Puts the interruption guard in place, then, step by step:
//  1. opens name for writing bytes only, creating it where there is none,
//     and cutting nothing;
//  2. asks of the opened files whether the output is the input or what
//     standard output writes to (OutputClash, filequery.hpp), and goes on
//     only when it is surely neither;
//  3. locks a regular file (a run waits here for another that holds it);
//  4. cuts it to nothing; from then on, or from the moment this run made
//     it, it is guarded.
// On Linux the stream of a regular file fails a write once the file holds
// less than was written to it (another program cut it). The stream is set
// in out only on opened. Otherwise out is nullptr, an existing file is as
// it was, one this run made is gone, and the guard is ended: the next
// step is none.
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
// as the guard's own handle finds it, and on POSIX systems whether the
// output's name still names it. true for a FIFO or a device.
[[nodiscard]] bool OutputHolds(std::uint64_t bytes);

// Once the stream is closed: discards the output unless keep, and ends
// the guard.
void EndOutputGuard(bool keep);

// The steps as one record: WriteOutput takes them through it, so that a
// test can give other answers (a reservation that fails, a stream whose
// close fails, a file that holds another length) on every host.
// host_output_steps holds the host's own.
struct OutputSteps {
    OutputOpen (*create_guarded)(const PathChar* name, std::FILE* input, std::FILE*& out);
    bool (*reserve)(std::FILE* destfile, std::uint64_t bytes);
    bool (*holds)(std::uint64_t bytes);
    void (*end_guard)(bool keep);
};

inline constexpr OutputSteps host_output_steps = {
    .create_guarded = CreateGuardedOutput,
    .reserve = ReserveOutput,
    .holds = OutputHolds,
    .end_guard = EndOutputGuard,
};
