// The reader of 64-bit Mach-O objects: the CPU, the header's flags, the
// build version, the probe's symbol and whether it is private.
#include <cstring>

#include "bytes.hpp"
#include "proberead.hpp"

namespace {

constexpr MachineName macho_machines[] = {
    {0x01000007, "x86-64", false},
    {0x0100000C, "arm64", false},
};

}  // namespace

// Walks the load commands first, to collect the sections, the symbol table's place and the build
// version, then the symbols. The probe's bytes can be found only when both walks are done.
bool ReadMachO(std::FILE* f, const char* name, const unsigned char (&h)[64], Target& t)
{
    t.format = ObjectFormat::macho;
    // ReadProbe matched the magic number read as little-endian, so the rest of the header has that
    // order too.
    t.big_endian = false;
    t.wide = true;
    t.cputype = GetU32(h + 4, false);
    t.cpusubtype = GetU32(h + 8, false);
    const std::uint32_t filetype = GetU32(h + 12, false);
    const std::uint32_t ncmds = GetU32(h + 16, false);
    const std::uint32_t sizeofcmds = GetU32(h + 20, false);
    t.macho_flags = GetU32(h + 24, false);
    bool usual_big = false;
    const std::string_view machine = NameOf(macho_machines, t.cputype, usual_big);
    if (machine.empty())
        return Refused(name,
                       "is a Mach-O object of a processor binlist-embed does not write "
                       "(it writes x86-64 and arm64)");
    if (filetype != 1)
        return Refused(name, "is a Mach-O file but no relocatable object: give an object file");

    struct Section {
        std::uint64_t addr;
        std::uint32_t offset;
    };
    // Entry n is section n as symbols number them, from 1; 0 stands for no section. The array is
    // static and keeps old values between calls, so only entries 1 to nsect may be read.
    static Section sections[256];
    std::uint32_t nsect = 0;
    std::uint32_t symoff = 0, nsyms = 0, stroff = 0, strsize = 0;
    // The load commands begin right after the 32-byte header.
    std::uint64_t at = 32;
    const std::uint64_t end = 32 + std::uint64_t{sizeofcmds};
    for (std::uint32_t k = 0; k < ncmds && at + 8 <= end; ++k) {
        unsigned char c[8];
        if (!ReadAt(f, at, c, 8))
            return Unreadable(name);
        const std::uint32_t cmd = GetU32(c, false);
        const std::uint32_t size = GetU32(c + 4, false);
        // A command includes its own 8-byte start in its size. A smaller size, such as 0, would
        // keep the walk in one place, and one that passes end would read beyond the commands.
        if (size < 8 || at + size > end)
            return Unreadable(name);
        if (cmd == 0x19) {  // LC_SEGMENT_64
            unsigned char seg[72];
            if (size < 72 || !ReadAt(f, at, seg, sizeof seg))
                return Unreadable(name);
            const std::uint32_t n = GetU32(seg + 64, false);
            // The count runs on across segments, because symbols number sections through the whole
            // file. It stops at 255, the largest number a symbol's one-byte field can hold.
            // Headers of 80 bytes follow the 72-byte command, so the third is at 232 from its
            // start.
            for (std::uint32_t s = 0; s < n && nsect < 255; ++s) {
                unsigned char sect[80];
                if (!ReadAt(f, at + 72 + 80 * std::uint64_t{s}, sect, sizeof sect))
                    return Unreadable(name);
                sections[++nsect] = {GetU64(sect + 32, false), GetU32(sect + 48, false)};
            }
        } else if (cmd == 0x2) {  // LC_SYMTAB
            unsigned char st[24];
            if (size < 24 || !ReadAt(f, at, st, sizeof st))
                return Unreadable(name);
            symoff = GetU32(st + 8, false);
            nsyms = GetU32(st + 12, false);
            stroff = GetU32(st + 16, false);
            strsize = GetU32(st + 20, false);
        } else if (cmd == 0x32 || cmd == 0x24 || cmd == 0x25 || cmd == 0x2F || cmd == 0x30) {
            // LC_BUILD_VERSION, or LC_VERSION_MIN_* of an older one.
            if (size > max_build_version)
                return Refused(name, "has a build version larger than binlist-embed copies");
            // The command is copied whole, with its type and size; if there are several, the last
            // one stays.
            if (!ReadAt(f, at, t.build_version, size))
                return Unreadable(name);
            t.build_version_size = size;
        }
        at += size;
    }

    std::uint64_t defined = 0;
    bool found = false;
    std::uint8_t probe_section = 0;
    std::uint64_t probe_value = 0;
    for (std::uint32_t k = 0; k < nsyms; ++k) {
        unsigned char b[16];
        if (!ReadAt(f, symoff + std::uint64_t{16} * k, b, sizeof b))
            return Unreadable(name);
        const std::uint8_t type = b[4];
        const std::uint8_t sect = b[5];
        const std::uint64_t value = GetU64(b + 8, false);
        char symbol[64];
        ReadName(f, stroff + std::uint64_t{GetU32(b, false)}, stroff + std::uint64_t{strsize},
                 symbol, sizeof symbol);
        const std::string_view sym = symbol;
        // The top three bits mark debugging entries, and 0x0E in the type bits means defined in a
        // section.
        if ((type & 0xE0) != 0 || (type & 0x0E) != 0x0E)
            continue;  // a debugging entry, or not defined in a section
        ++defined;
        // Bit 1 marks an external symbol, so a local one of the same name is not taken for the
        // probe.
        if ((type & 1) != 0 && (sym == "_binlist_probe" || sym == "binlist_probe")) {
            found = true;
            t.underscore = sym[0] == '_';
            t.visibility = type & 0x10;  // N_PEXT: hidden
            probe_section = sect;
            probe_value = value;
        }
    }
    if (defined == 0)
        return Refused(name,
                       "defines no symbol, as an LTO object does: compile the probe "
                       "without LTO (-fno-lto)");
    unsigned char facts[probe_bytes];
    // A symbol's value here is an address, not an offset into its section, so the section's
    // address is taken off first. With a section at address 0x40 and file offset 0x300, a value of
    // 0x50 is read at 0x310.
    if (found && probe_section >= 1 && probe_section <= nsect &&
        ReadAt(f, sections[probe_section].offset + (probe_value - sections[probe_section].addr),
               facts, sizeof facts) &&
        ProbeFacts(facts, t)) {
        t.from_probe = true;
    } else {
        // Another object of the build: C names begin with an underscore,
        // and unsigned long is 8 bytes wide on both processors.
        t.from_probe = false;
        t.underscore = true;
        t.visibility = 0;
        t.ulong_size = 8;
        t.ulong_align = 8;
    }
    AppendKind(t, "macho-");
    AppendKind(t, machine);
    return true;
}
