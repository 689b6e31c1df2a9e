// The output's whole life, from before it is opened until it is kept or
// discarded, over the host's steps (outputsteps.hpp: host_output_steps, or
// a test's), whose guard keeps an incomplete output from outliving the
// run, whatever ends it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "filequery.hpp"
#include "listing.hpp"
#include "outputsteps.hpp"

// Writes the open output: the listing, and how it went.
using OutputFill = ListStatus (*)(std::FILE* destfile, void* context);

enum class OutputStatus {
    written,          // filled, closed and kept
    same_file,        // the opened output is the input: nothing was touched
    standard_output,  // the opened output is the file or pipe standard
                      // output writes to: nothing was touched
    not_opened,       // it could not be opened or created, or a step before
                      // it was cut failed: an existing one is as it was, and
                      // one this run made is gone
    read_failed,      // the fill could not read its input: discarded
    write_failed,     // its space could not be had, a write or the close
                      // failed, or the file does not hold what was written:
                      // discarded
};

// The whole life of the output, in one place, over steps:
//  1. opens name for writing bytes only, creating it where there is none,
//     but cutting nothing;
//  2. compares the opened file with the open input and with what standard
//     output writes to, and stops if it is either or that cannot be told;
//  3. takes the lock that lets one run at a time write it (a second run
//     waits for it);
//  4. only then cuts a regular file to nothing;
//  5. reserves bytes of disk space for it where that pays;
//  6. runs fill on its stream, and closes it;
//  7. checks that a regular file holds exactly bytes;
//  8. keeps it only when all of that succeeded.
//
// The stream is unbuffered: each write of the fill reaches the file as it
// is, in one call of the host's when nothing stops it short.
//
// A regular output that is not kept is discarded: cut to length 0 through
// its open handle, then removed where its name, found through its
// directory and any links the path holds, still names it. A link itself,
// a FIFO or a device is never removed.
//
// From before the output is opened until it is closed and kept or
// discarded, every signal that would end the process (on Windows Ctrl+C,
// Ctrl+Break and closing the console), however often it comes, discards
// the output once it has been cut or made, and then ends the process by
// the first one. An output that waits for its reader (a FIFO) can be
// interrupted while it waits.
[[nodiscard]] OutputStatus WriteOutput(const OutputSteps& steps, const PathChar* name,
                                       std::FILE* input, std::uint64_t bytes, OutputFill fill,
                                       void* context);

// The same with any callable fill, such as a lambda:
// ListStatus fill(std::FILE*).
template <typename Fill>
[[nodiscard]] OutputStatus WriteOutput(const OutputSteps& steps, const PathChar* name,
                                       std::FILE* input, std::uint64_t bytes, Fill& fill)
{
    return WriteOutput(
        steps, name, input, bytes,
        [](std::FILE* destfile, void* context) { return (*static_cast<Fill*>(context))(destfile); },
        &fill);
}
