// The run's two files as the POSIX host units hold them: one record, with
// one definition (runfiles_posix.cpp). The file questions keep the input
// as OpenInput opened it; the output guard's units keep the output from
// before it is opened until its guard ends, and EndOutputGuard alone sets
// it back. The signal handler discards the output from what this record
// holds.
#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "filequery.hpp"

// The input as OpenInput opened it: its stream, its descriptor and its
// status then, so that the questions about it ask the kernel once.
struct OpenedInput {
    std::FILE* stream = nullptr;
    int fd = -1;
    struct stat st = {};
};

// The output. The guard's part (discard, id, named) is set only while the
// interruptions are held, so the handler never sees it half set.
struct OpenedOutput {
    // The name the output was given, which must still name it when it is
    // kept.
    const char* path = nullptr;
    // Where the open reaches it, found before the open (FindOutput): the
    // directory that holds it, and its name there; dir -1 where it could
    // not be found.
    int dir = -1;
    char name[NAME_MAX + 1]{};
    // What the opened file is. Only a regular file is locked, cut,
    // guarded, reserved and measured at the end.
    bool regular = false;
    FileId id{};         // a regular output's identity
    bool named = false;  // dir and name named it when it was opened
    // A handle of the regular file to discard: -1 while there is nothing to
    // discard (a file that was there and is not yet cut, or another run's).
    int discard = -1;
    // The guard's own handle of a regular output, which outlives its
    // stream: the discard and the size at the end go through it.
    int own = -1;
    // The descriptor the stream writes through, and how many bytes it has
    // written.
    int fd = -1;
    std::uint64_t written = 0;
};

struct RunFiles {
    OpenedInput input;
    OpenedOutput output;
};

extern RunFiles run_files;
