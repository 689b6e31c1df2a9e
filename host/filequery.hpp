// The questions the run asks about a file, and the opening of its input:
// the one place that knows how the host tells what a file is, how long
// and which one it is. The host's unit answers them (posix/ with linux/
// or otherposix/, or win32/), and FileQuestions hands them to the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>

#ifdef _WIN32
// A name as it goes to the file system: on Windows in UTF-16 exactly as
// the program received it, which need not be valid UTF-16.
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Opens path for reading bytes, without waiting for a writer of a FIFO. A
// directory cannot be read, so it does not open. nullptr when the file
// cannot be opened.
[[nodiscard]] std::FILE* OpenInput(const PathChar* path);

// Opens path as OpenInput does, but as a file the run reads beside its
// input (the build tool's probe, an output already there that it compares
// with what it would write): the output guard keeps watching the input
// that OpenInput opened last, not this one.
[[nodiscard]] std::FILE* OpenOtherFile(const PathChar* path);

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
// block device all count. Asked by name, before the output is opened, for
// the early message only: a name can change its file at any moment, so
// the decision is OutputClash's, on the opened output.
[[nodiscard]] bool IsSameFile(std::FILE* f, const PathChar* path);

// Whether path names the regular file, FIFO or pipe that standard output
// writes to (on Linux also a block device that shares bytes with it). A
// character device shared with standard output, or a standard output
// that is closed or cannot be examined, does not count. Asked by name for
// the early message; the decision is OutputClash's, on the opened output.
[[nodiscard]] bool IsStandardOutput(const PathChar* path);

// The output as the output guard holds it once it is open and before its
// stream is had: on Windows its handle, elsewhere its descriptor.
#ifdef _WIN32
using OpenedFile = void*;
#else
using OpenedFile = int;
#endif

// What the opened output is to the run's other files.
enum class Clash {
    none,             // surely neither: it may be cut and written
    input,            // writing it changes what is read from the input
    standard_output,  // it is what standard output writes to
    unknown,          // it could not be told; the output must not be touched
};

// The one decision on the opened files, which the output guard takes
// before anything is cut: whether the opened output is the open input
// (the same file; one block device through two nodes; a loop device and
// the file behind it, either way round; two loop devices on one file; on
// Linux any two block devices that share bytes, and a file seen through a
// stacked file system), else whether it is the regular file, FIFO or pipe
// (on Linux also a block device sharing bytes with it) that standard
// output writes to; on Windows the file on a disk. A stream with no file
// under it (made of functions) is no file on the disk, and is different
// from any.
[[nodiscard]] Clash OutputClash(std::FILE* input, OpenedFile output);

// A file's identity on its volume, whatever the host calls the two parts.
struct FileId {
    std::uint64_t volume;
    std::uint64_t index;

    friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file path names, through links; false where no file
// is there or its identity cannot be told. The build tool asks it of every
// name it reads and writes, to find one file named twice.
[[nodiscard]] bool PathIdentity(const PathChar* path, FileId& id);

// The file questions the run asks, as one record: the run asks them
// through it, so that a test can give other answers (a length, a name
// that is the input or standard output, an input that does not open) on
// every host. host_file_questions holds the host's own.
struct FileQuestions {
    std::FILE* (*open_input)(const PathChar* path);
    std::int32_t (*file_length)(std::FILE* f);
    bool (*is_same_file)(std::FILE* f, const PathChar* path);
    bool (*is_standard_output)(const PathChar* path);
};

inline constexpr FileQuestions host_file_questions = {
    .open_input = OpenInput,
    .file_length = FileLength,
    .is_same_file = IsSameFile,
    .is_standard_output = IsStandardOutput,
};
