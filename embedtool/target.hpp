// What the object writers need to know of the target, as the probe
// (probe.cpp) shows it, and what they are asked to write for one asset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ObjectFormat : std::uint8_t { elf, coff, macho };

// A section the probe holds that the linker reads to decide on the whole
// program (a property note, build attributes): copied as it is.
struct CarriedSection {
    char name[32];
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t align;
    std::uint32_t size;
    unsigned char bytes[1024];
};

// An undefined symbol the probe refers to that the data of an object
// needs (avr-gcc's __do_copy_data, which copies data to RAM at start).
struct CarriedSymbol {
    char name[64];
};

constexpr std::size_t max_carried_sections = 6;
constexpr std::size_t max_carried_symbols = 4;
constexpr std::size_t max_build_version = 256;

struct Target {
    ObjectFormat format;
    char kind[40];             // the word --format-of prints: "elf64-x86-64"
    bool from_probe;           // the probe's own source, whose facts are read
    bool big_endian;           // the target's byte order
    bool wide;                 // 64-bit ELF class or Mach-O header
    bool underscore;           // C names get a leading underscore
    std::uint8_t ulong_size;   // unsigned long: its width,
    std::uint8_t ulong_align;  // and its alignment
    std::uint8_t visibility;   // ELF st_other of the probe's data, or Mach-O's N_PEXT

    // ELF
    std::uint8_t osabi;
    std::uint8_t abiversion;
    std::uint16_t machine;  // e_machine, or COFF's Machine
    std::uint32_t elf_flags;
    std::uint64_t data_flags;  // sh_flags of the probe's read-only data
    std::size_t carried_count;
    CarriedSection carried[max_carried_sections];
    std::size_t symbol_count;
    CarriedSymbol symbols[max_carried_symbols];

    // COFF
    std::uint32_t coff_characteristics;  // of the probe's read-only data, no alignment
    bool feat00;                         // the probe has @feat.00
    std::uint32_t feat00_value;

    // Mach-O
    std::uint32_t cputype;
    std::uint32_t cpusubtype;
    std::uint32_t macho_flags;
    std::uint32_t build_version_size;  // the probe's LC_BUILD_VERSION or LC_VERSION_MIN_*
    unsigned char build_version[max_build_version];
};

// The largest alignment each format can give a section.
constexpr std::uint64_t elf_max_align = 268435456;
constexpr std::uint64_t coff_max_align = 8192;
constexpr std::uint64_t macho_max_align = 32768;

[[nodiscard]] constexpr std::uint64_t MaxAlign(ObjectFormat f)
{
    return f == ObjectFormat::coff    ? coff_max_align
           : f == ObjectFormat::macho ? macho_max_align
                                      : elf_max_align;
}

constexpr std::size_t max_symbol_length = 512;
constexpr std::size_t max_section_length = 64;

// One asset's object: its C name, the number of bytes it takes from the
// input, and how they are placed.
struct AssetSpec {
    std::string_view symbol;   // the C name of the array
    std::uint64_t length;      // the bytes of the input, without the 0 of text
    bool text;                 // a 0 after them
    std::uint64_t align;       // 1 where none is asked
    std::string_view section;  // empty: the format's read-only data
    bool exported;             // for a shared library's users
};

// An object as the writers plan it: head, then the length bytes of the
// input, then tail. Each writer fills one and says false when the object
// cannot be written (its message written).
constexpr std::size_t plan_head_max = 8192;
constexpr std::size_t plan_tail_max = 16384;

// The most any writer puts around the input's bytes, with the longest
// names and the most the probe carries: the head of a Mach-O object (its
// load commands) and the tail of an ELF one (the carried sections, the
// tables and the section headers).
constexpr std::size_t macho_head_most = 32 + 72 + 2 * 80 + max_build_version + 24 + 80 + 16;
constexpr std::size_t elf_tail_most =
    1 + 8 + 8 + max_carried_sections * (sizeof CarriedSection{}.bytes + 8) + 8 +
    (3 + max_carried_symbols) * 24 + 2 * (max_symbol_length + 7) + max_carried_symbols * 64 +
    (2 * max_symbol_length + max_section_length + 32 * max_carried_sections + 64) + 8 +
    (8 + max_carried_sections) * 64;
static_assert(macho_head_most <= plan_head_max && elf_tail_most <= plan_tail_max);

struct ObjectPlan {
    std::size_t head_length;
    std::uint64_t data_length;
    std::size_t tail_length;
    unsigned char head[plan_head_max];
    unsigned char tail[plan_tail_max];
};
