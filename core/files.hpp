// Every question the run asks about a file, the opening of its two
// streams, and the guard that keeps an incomplete output from outliving
// the run: the one place that knows the host's file system calls and
// signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

// Opens path for reading bytes. A directory cannot be read, so it does not
// open. nullptr when the file cannot be opened.
[[nodiscard]] std::FILE* OpenInput(const char* path);

// The length of the open file in bytes, or -1 when it cannot be told or
// does not fit in 32 signed bits.
[[nodiscard]] std::int32_t FileLength(std::FILE* f);

// A file size the host told, as FileLength gives it.
[[nodiscard]] constexpr std::int32_t LengthOf(std::int64_t size)
{
    return size < 0 || size > std::numeric_limits<std::int32_t>::max()
               ? -1
               : static_cast<std::int32_t>(size);
}

// Whether path names the file already open as f: a hard link, a symbolic
// link or another spelling of the same path all count.
[[nodiscard]] bool IsSameFile(std::FILE* f, const char* path);

// Whether path names the regular file, FIFO or pipe that standard output
// writes to. A device shared with standard output, or a standard output
// that is closed or cannot be examined, does not count.
[[nodiscard]] bool IsStandardOutput(const char* path);

// A file's identity on its volume, whatever the host calls the two parts.
struct FileId {
    std::uint64_t volume;
    std::uint64_t index;

    friend bool operator==(const FileId&, const FileId&) = default;
};

constexpr std::size_t max_path_bytes = 4096;

// The output as the run opened it.
struct OutputFile {
    std::FILE* stream;
    const char* name;           // as given on the command line
    bool removable;             // a regular file, found again where it was opened
    FileId id;                  // the file that was opened
    char path[max_path_bytes];  // where it was found: name with every link followed
};

// A failed write returns its error to the caller rather than ending the
// process (a broken pipe, a file size limit).
void IgnoreWriteSignals();

// Creates name, or cuts it to nothing, for writing bytes only, and fills
// out. From here until FinishOutput an interruption (SIGINT, SIGTERM,
// SIGHUP, or their host's equivalents) removes the incomplete output and
// then ends the process by the same signal. false when it cannot be
// opened or created; out.stream is then nullptr and nothing is guarded.
[[nodiscard]] bool OpenOutput(const char* name, OutputFile& out);

// Reserves bytes of disk space for the output before its first byte is
// written, when it is a regular file, without changing its size. false
// only when the space cannot be had (the disk is full, a quota or the file
// size limit): a file system that cannot reserve space is no failure.
[[nodiscard]] bool ReserveOutput(const OutputFile& out, std::uint64_t bytes);

// Ends the guard that OpenOutput set, once out.stream is closed. Unless
// keep is set, the output is removed first, if it is removable and its
// path still names the file that was opened; nothing else is ever removed.
void FinishOutput(const OutputFile& out, bool keep);
