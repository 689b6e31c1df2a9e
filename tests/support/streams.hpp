// Streams for the tests: files with given contents, streams whose reads
// or writes fail at a chosen byte or call, and streams of any length that
// hold nothing.
#pragma once

#include <cstddef>
#include <cstdint>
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

constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// The streams below are made of functions (fopencookie), which glibc has:
// the tests that need them are skipped elsewhere, and say so.
#if defined(__GLIBC__)
#define BINLIST_COOKIE_STREAMS 1
#else
#define BINLIST_COOKIE_STREAMS 0
#endif

#if BINLIST_COOKIE_STREAMS

// A stream that yields data for reading and collects what is written. Its
// reads fail once read_fails_at bytes have been read, or at call number
// read_call_fails; its writes fail once write_fails_at bytes have been
// written, or at call number write_call_fails; its close fails when
// close_fails is set. Read call number read_call_interrupted and write
// call number write_call_interrupted fail with EINTR, as a call that a
// signal interrupts does, and move nothing; write call number
// write_call_short writes only the first half of what it is given; write
// call number write_call_zero moves nothing and gives no reason (errno
// as it was). A read moves at most chunk bytes; closed tells that the
// stream was closed. The record must outlive the stream.
struct FaultyStream {
    std::string data;
    std::size_t read_fails_at = never;
    std::size_t write_fails_at = never;
    std::size_t read_call_fails = never;
    std::size_t write_call_fails = never;
    std::size_t read_call_interrupted = never;
    std::size_t write_call_interrupted = never;
    std::size_t write_call_short = never;
    std::size_t write_call_zero = never;
    bool close_fails = false;
    bool closed = false;
    std::size_t chunk = never;
    std::size_t pos = 0;
    std::size_t read_calls = 0;
    std::size_t write_calls = 0;
    std::string written;
};

std::FILE* Open(FaultyStream& stream, const char* mode);

// A stream that yields up to limit bytes, all zero, without storing them.
struct EndlessSource {
    std::uint64_t limit = 0;
    std::uint64_t given = 0;
};
std::FILE* Open(EndlessSource& source);

// A stream that counts what is written to it and keeps nothing.
struct CountingSink {
    std::uint64_t written = 0;
};
std::FILE* Open(CountingSink& sink);

#endif
