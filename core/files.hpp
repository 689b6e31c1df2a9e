// Every question the run asks about a file, and the opening of its two
// streams: the one place that knows the host's file system calls.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path for reading bytes. A directory cannot be read, so it does not
// open. nullptr when the file cannot be opened.
[[nodiscard]] std::FILE* OpenInput(const char* path);

// Creates path, or cuts it to nothing, for writing bytes; nullptr when it
// cannot be opened or created.
[[nodiscard]] std::FILE* OpenOutput(const char* path);

// The length of the open file in bytes, or -1 when it cannot be told or
// does not fit in 32 signed bits.
[[nodiscard]] std::int32_t FileLength(std::FILE* f);

// Whether path names the file already open as f: a hard link, a symbolic
// link or another spelling of the same path all count.
[[nodiscard]] bool IsSameFile(std::FILE* f, const char* path);

// What a listing that cannot be completed leaves to be removed: the
// regular file the output was opened on. A device is never removed.
struct WrittenFile {
    const char* path;
    bool removable;
};

// What RemoveWritten may remove once destfile, opened from path, has failed.
[[nodiscard]] WrittenFile Written(std::FILE* destfile, const char* path);

// Removes the incomplete output, if it may be removed.
void RemoveWritten(const WrittenFile& file);
