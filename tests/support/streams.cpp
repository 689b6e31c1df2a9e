/*
 * Builds the stdio streams the tests run on: temporary files with known contents, and on glibc
 * streams backed by callbacks. Each Open passes the address of the caller's record as the cookie;
 * the callbacks cast it back and keep their counts and positions there, so a test can inspect the
 * record afterwards.
 */
#include "streams.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>

std::FILE* InputOf(std::string_view bytes)
{
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
        return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

std::FILE* EmptyOutput()
{
    return std::tmpfile();
}

std::string Contents(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string all;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, n);
    return all;
}

std::string Counting(std::size_t n)
{
    std::string s(n, '\0');
    // The pattern repeats after 256 bytes: s[255] is 0xFF and s[256] is 0x00 again.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i & 0xFF);
    return s;
}

#if BINLIST_COOKIE_STREAMS

namespace {

ssize_t FaultyRead(void* cookie, char* buf, std::size_t size)
{
    auto& s = *static_cast<FaultyStream*>(cookie);
    // Counted before any test, so call numbers start at 1 and failed calls count too.
    if (++s.read_calls == s.read_call_interrupted) {
        errno = EINTR;
        return -1;
    }
    if (s.read_calls == s.read_call_fails || s.pos >= s.read_fails_at) {
        errno = EIO;
        return -1;
    }
    // The limit cuts a read short before it fails: with 10 bytes of data, read_fails_at 4 and
    // chunk 3, reads give 3, then 1, then EIO. Taking min(size, chunk) first keeps the sum from
    // overflowing when chunk is never.
    const std::size_t end =
        std::min({s.data.size(), s.read_fails_at, s.pos + std::min(size, s.chunk)});
    const std::size_t n = end > s.pos ? end - s.pos : 0;
    std::memcpy(buf, s.data.data() + s.pos, n);
    s.pos += n;
    return static_cast<ssize_t>(n);
}

// A failed write moves nothing and returns 0, as a cookie stream's write
// must: glibc miscounts a -1 from it on an unbuffered stream.
ssize_t FaultyWrite(void* cookie, const char* buf, std::size_t size)
{
    auto& s = *static_cast<FaultyStream*>(cookie);
    if (++s.write_calls == s.write_call_interrupted) {
        errno = EINTR;
        return 0;
    }
    if (s.write_calls == s.write_call_fails || s.written.size() >= s.write_fails_at) {
        errno = EIO;
        return 0;
    }
    if (s.write_calls == s.write_call_zero)
        return 0;
    // Rounds the kept half up: 5 bytes become 3, and 1 stays 1 rather than turning into a zero
    // write.
    if (s.write_calls == s.write_call_short)
        size -= size / 2;
    // Cannot wrap, since the check above has returned once written reaches write_fails_at.
    const std::size_t n = std::min(size, s.write_fails_at - s.written.size());
    s.written.append(buf, n);
    return static_cast<ssize_t>(n);
}

int FaultyClose(void* cookie)
{
    auto& s = *static_cast<FaultyStream*>(cookie);
    s.closed = true;
    return s.close_fails ? -1 : 0;
}

}  // namespace

std::FILE* Open(FaultyStream& stream, const char* mode)
{
    return fopencookie(&stream, mode, {FaultyRead, FaultyWrite, nullptr, FaultyClose});
}

namespace {

ssize_t EndlessRead(void* cookie, char* buf, std::size_t size)
{
    auto& s = *static_cast<EndlessSource*>(cookie);
    // given never passes limit, so the difference cannot wrap; at the limit n is 0, which stdio
    // takes as end of file.
    const std::uint64_t n = std::min<std::uint64_t>(size, s.limit - s.given);
    std::memset(buf, 0, n);
    s.given += n;
    return static_cast<ssize_t>(n);
}

ssize_t CountingWrite(void* cookie, const char*, std::size_t size)
{
    static_cast<CountingSink*>(cookie)->written += size;
    return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* Open(EndlessSource& source)
{
    return fopencookie(&source, "r", {EndlessRead, nullptr, nullptr, nullptr});
}

std::FILE* Open(CountingSink& sink)
{
    return fopencookie(&sink, "w", {nullptr, CountingWrite, nullptr, nullptr});
}

#endif
