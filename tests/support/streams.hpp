// Streams for the tests: files with given contents, and streams whose
// reads or writes fail at a chosen byte.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

// A temporary file holding bytes, open for reading at position 0.
std::FILE* InputOf(std::string_view bytes);

// An empty temporary file open for reading and writing.
std::FILE* EmptyOutput();

// Everything in f, from its start.
std::string Contents(std::FILE* f);

// The bytes 0x00, 0x01, 0x02, ... of length n.
std::string Counting(std::size_t n);

constexpr std::size_t NEVER = std::numeric_limits<std::size_t>::max();

// A stream that yields data for reading and collects what is written. Its
// reads fail once readfailat bytes have been read, or at call number
// readcallfails; its writes fail once writefailat bytes have been written,
// or at call number writecallfails; its close fails when closefails is set.
// A read moves at most chunk bytes. The record must outlive the stream.
struct FaultyStream {
    std::string data;
    std::size_t readfailat = NEVER;
    std::size_t writefailat = NEVER;
    std::size_t readcallfails = NEVER;
    std::size_t writecallfails = NEVER;
    bool closefails = false;
    std::size_t chunk = NEVER;
    std::size_t pos = 0;
    std::size_t readcalls = 0;
    std::size_t writecalls = 0;
    std::string written;
};

std::FILE* Open(FaultyStream& stream, const char* mode);
