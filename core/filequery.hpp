// Every question the run asks about a file, the opening of its two
// streams, the guard that keeps an incomplete output from outliving the
// run, and the writing of console text: the one place that knows the
// host's file system and console calls and its signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>

#ifdef _WIN32
// A name as it goes to the file system: on Windows in UTF-16 exactly as
// the program received it, which need not be valid UTF-16.
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Writes text as part of a console line on standard output.
void ConsoleText(std::string_view text);
// Ends the console line, then flushes. On a Windows console, console text
// goes through the wide-character interface, so that a name reads as it
// was typed whatever the console's code page; to a pipe or a file it is
// UTF-8, and lines end in CR LF there.
void EndConsoleLine();

// Opens path for reading bytes, without waiting for a writer of a FIFO. A
// directory cannot be read, so it does not open. nullptr when the file
// cannot be opened.
[[nodiscard]] std::FILE* OpenInput(const PathChar* path);

// The length in bytes of the open file, or of the open block device, or -1
// when it cannot be told in advance (a pipe, a FIFO, a character device)
// or does not fit in 32 signed bits.
[[nodiscard]] std::int32_t FileLength(std::FILE* f);

// A file size the host told, as FileLength gives it: -1 when it is
// negative or does not fit in 32 signed bits.
[[nodiscard]] constexpr std::int32_t LengthOrMinusOne(std::int64_t size)
{
    return size < 0 || size > std::numeric_limits<std::int32_t>::max()
               ? -1
               : static_cast<std::int32_t>(size);
}

// Whether path names the file already open as f: a hard link, a symbolic
// link, another spelling of the same path and another node of the same
// block device all count.
[[nodiscard]] bool IsSameFile(std::FILE* f, const PathChar* path);

// Whether path names the regular file, FIFO or pipe that standard output
// writes to. A device shared with standard output, or a standard output
// that is closed or cannot be examined, does not count.
[[nodiscard]] bool IsStandardOutput(const PathChar* path);

// A file's identity on its volume, whatever the host calls the two parts.
struct FileId {
    std::uint64_t volume;
    std::uint64_t index;

    friend bool operator==(const FileId&, const FileId&) = default;
};

// A failed write returns its error to the caller rather than ending the
// process (a broken pipe, a file size limit).
void IgnoreWriteSignals();

// Writes the open output; false when it could not (the caller keeps why).
using OutputFill = bool (*)(std::FILE* destfile, void* context);

enum class OutputStatus {
    written,       // filled, closed and kept
    not_created,   // it could not be opened or created: nothing was touched
    fill_failed,   // the fill returned false: the output is discarded
    write_failed,  // its space could not be had, or the close failed: discarded
};

// The whole life of the output, in one place: creates name, or cuts it to
// nothing, for writing bytes only; reserves bytes of disk space for it
// when it is a regular file; runs fill on its stream; closes it; and keeps
// it only when all of that succeeded.
//
// buffer, when given, is the stream's own buffer: a fill that writes in
// blocks of its size reaches the file in writes of exactly that size, and
// only what is shorter, at the end, waits in it for the close.
//
// A regular output that is not kept is discarded: cut to length 0 through
// its open handle, then removed where its name, found through its
// directory and any links the path holds, still names it. A link itself,
// a FIFO or a device is never removed.
//
// From before the output is created until it is closed and kept or
// discarded, an interruption (SIGINT, SIGTERM, SIGHUP, or Ctrl+C, Ctrl+Break
// and closing the console on Windows), however often it comes, discards the
// output and then ends the process by the first one. An output that waits
// for its reader (a FIFO) can be interrupted while it waits.
[[nodiscard]] OutputStatus WriteOutput(const PathChar* name, std::uint64_t bytes,
                                       std::span<char> buffer, OutputFill fill, void* context);

// The same with any callable fill, such as a lambda: bool fill(std::FILE*).
template <typename Fill>
[[nodiscard]] OutputStatus WriteOutput(const PathChar* name, std::uint64_t bytes, Fill& fill,
                                       std::span<char> buffer = {})
{
    return WriteOutput(
        name, bytes, buffer,
        [](std::FILE* destfile, void* context) { return (*static_cast<Fill*>(context))(destfile); },
        &fill);
}
