/*
 * Gives the format readers their file access, messages and decoding of the probe's bytes. Reads go
 * to absolute offsets, so a reader may jump between tables in any order. The message functions
 * return false, which lets a reader print and fail in one return statement.
 */
#include "proberead.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "console.hpp"

void AppendKind(Target& t, std::string_view text)
{
    // kind must already be terminated; room for the final 0 is held back, and text that doesn't
    // fit is cut.
    const std::size_t at = std::strlen(t.kind);
    const std::size_t n = std::min(text.size(), sizeof t.kind - 1 - at);
    std::memcpy(t.kind + at, text.data(), n);
    t.kind[at + n] = '\0';
}

void AppendNumber(Target& t, std::uint32_t n)
{
    char digits[12];
    std::size_t k = sizeof digits;
    // Digits are filled in from the end, and the loop runs at least once so that 0 gives one
    // digit.
    do {
        digits[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    AppendKind(t, std::string_view(digits + k, sizeof digits - k));
}

bool ReadAt(std::FILE* f, std::uint64_t offset, void* buf, std::size_t n)
{
    // fseek takes a long, which is 32 bits wide on some platforms; a larger offset would change in
    // the cast.
    if (offset > static_cast<std::uint64_t>(LONG_MAX))
        return false;
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

void ReadName(std::FILE* f, std::uint64_t offset, std::uint64_t end, char* out, std::size_t cap)
{
    out[0] = '\0';
    if (offset >= end)
        return;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cap - 1, end - offset));
    if (offset > static_cast<std::uint64_t>(LONG_MAX) ||
        std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0)
        return;
    const std::size_t got = std::fread(out, 1, n, f);
    out[got] = '\0';
    // With a cap of 64, 63 bytes without a 0 among them count as cut, so 62 characters is the
    // longest name kept whole.
    if (std::strlen(out) == got && got == cap - 1)
        out[0] = '\x01';  // cut: no name looked for
}

bool Unreadable(const char* name)
{
    ConsoleLine({"Error while reading probe <", name, ">."});
    return false;
}

bool Refused(const char* name, std::string_view why)
{
    ConsoleLine({"the probe <", name, "> ", why});
    return false;
}

bool LtoRefused(const char* name)
{
    return Refused(name,
                   "is an LTO object, which holds no machine code and no data binlist-embed can "
                   "match: compile the probe without LTO (-fno-lto)");
}

bool ProbeFacts(const unsigned char (&bytes)[probe_bytes], Target& t)
{
    if (std::memcmp(bytes, probe_magic.data(), probe_magic.size()) != 0)
        return false;
    const unsigned width = bytes[13];
    const unsigned align = bytes[14];
    // The alignment must be a power of two no larger than the width: 8 with 4 passes, 8 with 6
    // does not. t is changed only after this test.
    if ((width != 4 && width != 8) || align == 0 || align > width || (align & (align - 1)) != 0)
        return false;
    t.ulong_size = static_cast<std::uint8_t>(width);
    t.ulong_align = static_cast<std::uint8_t>(align);
    return true;
}

bool NoSymbol(const char* name)
{
    return Refused(name,
                   "defines no symbol, as an LTO object does: compile the probe without "
                   "LTO (-fno-lto)");
}
