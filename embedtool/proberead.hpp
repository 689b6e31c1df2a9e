// What the readers of each object format share (probe_elf.cpp,
// probe_coff.cpp, probe_macho.cpp): reading at an offset, the messages of
// a probe refused, the probe's facts, and the kind's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "target.hpp"

constexpr std::string_view probe_magic = "binlist-probe";
constexpr std::size_t probe_bytes = 16;

// A name of the target's machine, for the kind --format-of prints; the
// byte order is named where it is not the machine's usual one.
struct MachineName {
    std::uint32_t machine;
    std::string_view name;
    bool big_endian;  // its usual byte order
};

// The name of machine in table, or an empty one.
template <std::size_t N>
[[nodiscard]] std::string_view NameOf(const MachineName (&table)[N], std::uint32_t machine,
                                      bool& usual_big)
{
    for (const MachineName& m : table) {
        if (m.machine == machine) {
            usual_big = m.big_endian;
            return m.name;
        }
    }
    return {};
}

// Appends text, or a number in decimal, to the kind, cut to its buffer.
void AppendKind(Target& t, std::string_view text);
void AppendNumber(Target& t, std::uint32_t n);

// Reads n bytes at offset.
[[nodiscard]] bool ReadAt(std::FILE* f, std::uint64_t offset, void* buf, std::size_t n);

// Reads the 0-terminated name at offset, where end is the end of its
// table, into out; a name longer than out holds ends in a cut one, which
// matches no name that is looked for.
void ReadName(std::FILE* f, std::uint64_t offset, std::uint64_t end, char* out, std::size_t cap);

// The messages of a probe that cannot be read or matched; each returns
// false.
bool Unreadable(const char* name);
bool Refused(const char* name, std::string_view why);
bool LtoRefused(const char* name);
bool NoSymbol(const char* name);

// The facts in the probe's bytes, unsigned long's width and alignment,
// into t; false where the bytes are not the probe's.
[[nodiscard]] bool ProbeFacts(const unsigned char (&bytes)[probe_bytes], Target& t);

// The reader of each format, given the file's first 64 bytes (those past
// its end are 0): fills t, or says why not and returns false.
[[nodiscard]] bool ReadElf(std::FILE* f, const char* name, const unsigned char (&h)[64], Target& t);
[[nodiscard]] bool ReadCoff(std::FILE* f, const char* name, const unsigned char (&h)[64],
                            Target& t);
[[nodiscard]] bool ReadMachO(std::FILE* f, const char* name, const unsigned char (&h)[64],
                             Target& t);

// Whether machine is one the COFF reader knows.
[[nodiscard]] bool IsCoffMachine(std::uint16_t machine);
