#include "probe.hpp"

#include <climits>
#include <cstring>

#include "bytes.hpp"
#include "console.hpp"

const std::string_view probe_source =
    "/* The probe of binlist-embed: compiled, without LTO, with the flags of the\n"
    "   objects the assets go into, it shows the kind of object to write. Its\n"
    "   bytes give the width and alignment of unsigned long. */\n"
    "#include <stddef.h>\n"
    "\n"
    "struct binlist_probe_ulong {\n"
    "    char c;\n"
    "    unsigned long l;\n"
    "};\n"
    "\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "#endif\n"
    "extern const unsigned char binlist_probe[16];\n"
    "extern const unsigned long binlist_probe_size;\n"
    "#ifdef __cplusplus\n"
    "}\n"
    "#endif\n"
    "\n"
    "const unsigned char binlist_probe[16] = {\n"
    "    'b', 'i', 'n', 'l', 'i', 's', 't', '-', 'p', 'r', 'o', 'b', 'e',\n"
    "    (unsigned char)sizeof(unsigned long),\n"
    "    (unsigned char)offsetof(struct binlist_probe_ulong, l),\n"
    "    0};\n"
    "const unsigned long binlist_probe_size = sizeof binlist_probe;\n";

namespace {

constexpr std::string_view probe_magic = "binlist-probe";
constexpr std::size_t probe_bytes = 16;

// A name of the target's machine, for the kind --format-of prints; the
// byte order is named where it is not the machine's usual one.
struct MachineName {
    std::uint32_t machine;
    std::string_view name;
    bool big_endian;  // its usual byte order
};

constexpr MachineName elf_machines[] = {
    {2, "sparc", true},        {3, "i386", false},      {4, "m68k", true},
    {8, "mips", true},         {20, "ppc", true},       {21, "ppc64", true},
    {22, "s390", true},        {40, "arm", false},      {42, "sh", false},
    {43, "sparcv9", true},     {62, "x86-64", false},   {83, "avr", false},
    {105, "msp430", false},    {183, "aarch64", false}, {243, "riscv", false},
    {258, "loongarch", false}, {164, "hexagon", false}, {94, "xtensa", false},
};

constexpr MachineName coff_machines[] = {
    {0x014C, "i386", false},
    {0x8664, "x86-64", false},
    {0xAA64, "arm64", false},
    {0x01C4, "arm", false},
};

constexpr MachineName macho_machines[] = {
    {0x01000007, "x86-64", false},
    {0x0100000C, "arm64", false},
};

// The name of machine in table, or an empty one.
template <std::size_t N>
std::string_view NameOf(const MachineName (&table)[N], std::uint32_t machine, bool& usual_big)
{
    for (const MachineName& m : table) {
        if (m.machine == machine) {
            usual_big = m.big_endian;
            return m.name;
        }
    }
    return {};
}

// Appends text to the kind, cut to its buffer.
void AppendKind(Target& t, std::string_view text)
{
    const std::size_t at = std::strlen(t.kind);
    const std::size_t n = std::min(text.size(), sizeof t.kind - 1 - at);
    std::memcpy(t.kind + at, text.data(), n);
    t.kind[at + n] = '\0';
}

void AppendNumber(Target& t, std::uint32_t n)
{
    char digits[12];
    std::size_t k = sizeof digits;
    do {
        digits[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    AppendKind(t, std::string_view(digits + k, sizeof digits - k));
}

bool ReadAt(std::FILE* f, std::uint64_t offset, void* buf, std::size_t n)
{
    if (offset > static_cast<std::uint64_t>(LONG_MAX))
        return false;
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Reads the 0-terminated name at offset, where end is the end of its
// table, into out; a name longer than out holds ends in a cut one, which
// matches no name that is looked for.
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

// The facts in the probe's bytes: unsigned long's width and alignment.
bool ProbeFacts(const unsigned char (&bytes)[probe_bytes], Target& t)
{
    if (std::memcmp(bytes, probe_magic.data(), probe_magic.size()) != 0)
        return false;
    const unsigned width = bytes[13];
    const unsigned align = bytes[14];
    if ((width != 4 && width != 8) || align == 0 || align > width || (align & (align - 1)) != 0)
        return false;
    t.ulong_size = static_cast<std::uint8_t>(width);
    t.ulong_align = static_cast<std::uint8_t>(align);
    return true;
}

// ELF ----------------------------------------------------------------

struct ElfSection {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint64_t align;
    std::uint64_t entsize;
};

bool ReadElfSection(std::FILE* f, const Target& t, std::uint64_t at, ElfSection& s)
{
    unsigned char b[64];
    const std::size_t n = t.wide ? 64 : 40;
    if (!ReadAt(f, at, b, n))
        return false;
    const bool be = t.big_endian;
    if (t.wide) {
        s = {GetU32(b, be),      GetU32(b + 4, be),  GetU64(b + 8, be),  GetU64(b + 24, be),
             GetU64(b + 32, be), GetU32(b + 40, be), GetU64(b + 48, be), GetU64(b + 56, be)};
    } else {
        s = {GetU32(b, be),      GetU32(b + 4, be),  GetU32(b + 8, be),  GetU32(b + 16, be),
             GetU32(b + 20, be), GetU32(b + 24, be), GetU32(b + 32, be), GetU32(b + 36, be)};
    }
    return true;
}

constexpr std::string_view carried_names[] = {
    ".note.gnu.property",  // x86's CET, AArch64's BTI and PAC
    ".ARM.attributes",     // Arm's build attributes: the float ABI, the architecture
    ".riscv.attributes",   // RISC-V's: the ISA string, the stack alignment
    ".gnu.attributes",     // Power's and others': the float ABI
    ".MIPS.abiflags",      // MIPS's: the ISA and the float ABI
};

bool ReadElf(std::FILE* f, const char* name, const unsigned char (&h)[64], Target& t)
{
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2))
        return Refused(name, "is an ELF file of a class or byte order binlist-embed does not know");
    t.format = ObjectFormat::elf;
    t.wide = h[4] == 2;
    t.big_endian = h[5] == 2;
    t.osabi = h[7];
    t.abiversion = h[8];
    const bool be = t.big_endian;
    const std::uint16_t type = GetU16(h + 16, be);
    t.machine = GetU16(h + 18, be);
    std::uint64_t shoff;
    std::uint32_t shnum, shstrndx;
    if (t.wide) {
        shoff = GetU64(h + 40, be);
        t.elf_flags = GetU32(h + 48, be);
        shnum = GetU16(h + 60, be);
        shstrndx = GetU16(h + 62, be);
    } else {
        shoff = GetU32(h + 32, be);
        t.elf_flags = GetU32(h + 36, be);
        shnum = GetU16(h + 48, be);
        shstrndx = GetU16(h + 50, be);
    }
    if (type != 1)
        return Refused(name, "is an ELF file but no relocatable object: give an object file");
    const std::uint64_t shsize = t.wide ? 64 : 40;
    ElfSection first{};
    if (shoff == 0 || !ReadElfSection(f, t, shoff, first))
        return Unreadable(name);
    if (shnum == 0)
        shnum = static_cast<std::uint32_t>(std::min<std::uint64_t>(first.size, 0xFFFFFF));
    if (shstrndx == 0xFFFF)
        shstrndx = first.link;
    ElfSection names{};
    if (shstrndx >= shnum || !ReadElfSection(f, t, shoff + shsize * shstrndx, names))
        return Unreadable(name);

    ElfSection symtab{};
    bool has_symtab = false;
    for (std::uint32_t k = 1; k < shnum; ++k) {
        ElfSection s{};
        if (!ReadElfSection(f, t, shoff + shsize * k, s))
            return Unreadable(name);
        char section_name[40];
        ReadName(f, names.offset + s.name, names.offset + names.size, section_name,
                 sizeof section_name);
        const std::string_view sn = section_name;
        if (s.type == 2 && !has_symtab) {
            symtab = s;
            has_symtab = true;
        }
        for (const std::string_view carried : carried_names) {
            if (sn != carried)
                continue;
            if (t.carried_count == max_carried_sections || s.size > sizeof t.carried[0].bytes)
                return Refused(name,
                               "has a note or attributes section larger than "
                               "binlist-embed copies");
            CarriedSection& c = t.carried[t.carried_count++];
            std::memcpy(c.name, sn.data(), sn.size());
            c.name[sn.size()] = '\0';
            c.type = s.type;
            c.flags = s.flags;
            c.align = s.align;
            c.size = static_cast<std::uint32_t>(s.size);
            if (s.size > 0 && !ReadAt(f, s.offset, c.bytes, c.size))
                return Unreadable(name);
        }
    }
    // The symbols: the probe's data, what its data needs, and whether
    // there are any at all.
    std::uint64_t defined = 0;
    bool found = false;
    std::uint16_t probe_section = 0;
    std::uint64_t probe_value = 0;
    ElfSection strings{};
    const std::uint64_t entsize = t.wide ? 24 : 16;
    if (has_symtab &&
        (symtab.link >= shnum || !ReadElfSection(f, t, shoff + shsize * symtab.link, strings)))
        return Unreadable(name);
    const std::uint64_t symbols = has_symtab ? symtab.size / entsize : 0;
    for (std::uint64_t k = 1; k < symbols; ++k) {
        unsigned char b[24];
        if (!ReadAt(f, symtab.offset + k * entsize, b, entsize))
            return Unreadable(name);
        std::uint32_t sname = GetU32(b, be);
        std::uint8_t info, other;
        std::uint16_t shndx;
        std::uint64_t value;
        if (t.wide) {
            info = b[4];
            other = b[5];
            shndx = GetU16(b + 6, be);
            value = GetU64(b + 8, be);
        } else {
            value = GetU32(b + 4, be);
            info = b[12];
            other = b[13];
            shndx = GetU16(b + 14, be);
        }
        char symbol[64];
        ReadName(f, strings.offset + sname, strings.offset + strings.size, symbol, sizeof symbol);
        const std::string_view sym = symbol;
        const unsigned kind = info & 0xF;
        const unsigned bind = info >> 4;
        // GCC's LTO object without machine code; a fat one, which has
        // both, is an object like any other.
        if (sym == "__gnu_lto_slim")
            return LtoRefused(name);
        if (shndx != 0 && kind != 3 && kind != 4 && !sym.empty())
            ++defined;
        if (shndx != 0 && (sym == "binlist_probe" || sym == "_binlist_probe")) {
            found = true;
            t.underscore = sym[0] == '_';
            t.visibility = other & 3;
            probe_section = shndx;
            probe_value = value;
        }
        if (shndx == 0 && (bind == 1 || bind == 2) && !sym.empty() && symbol[0] != '\x01' &&
            t.symbol_count < max_carried_symbols) {
            std::memcpy(t.symbols[t.symbol_count++].name, symbol, sym.size() + 1);
        }
    }
    if (defined == 0)
        return Refused(name,
                       "defines no symbol, as an LTO object does: compile the probe "
                       "without LTO (-fno-lto)");

    unsigned char facts[probe_bytes];
    ElfSection data{};
    if (found && probe_section < shnum &&
        ReadElfSection(f, t, shoff + shsize * probe_section, data) && data.type == 1 &&
        ReadAt(f, data.offset + probe_value, facts, sizeof facts) && ProbeFacts(facts, t)) {
        t.from_probe = true;
        // The flags of read-only data, without those that say how its
        // contents may be merged or grouped.
        t.data_flags = data.flags & ~std::uint64_t{0x10 | 0x20 | 0x80 | 0x200 | 0x800};
    } else {
        // Another object of the build: unsigned long is as wide as the ELF
        // class, and the data needs only what avr-gcc's needs of every
        // object with data.
        t.from_probe = false;
        t.underscore = false;
        t.visibility = 0;
        t.ulong_size = t.wide ? 8 : 4;
        t.ulong_align = t.ulong_size;
        t.data_flags = 0x2;
        t.symbol_count = 0;
        if (t.machine == 83) {
            constexpr std::string_view copy_data = "__do_copy_data";
            std::memcpy(t.symbols[0].name, copy_data.data(), copy_data.size() + 1);
            t.symbol_count = 1;
        }
    }

    bool usual_big = false;
    const std::string_view machine = NameOf(elf_machines, t.machine, usual_big);
    AppendKind(t, t.wide ? "elf64-" : "elf32-");
    if (machine.empty()) {
        AppendKind(t, "machine");
        AppendNumber(t, t.machine);
        usual_big = !t.big_endian;
    } else {
        AppendKind(t, machine);
    }
    if (usual_big != t.big_endian)
        AppendKind(t, t.big_endian ? "-be" : "-le");
    return true;
}

// COFF ---------------------------------------------------------------

bool ReadCoff(std::FILE* f, const char* name, const unsigned char (&h)[64], Target& t)
{
    t.format = ObjectFormat::coff;
    t.big_endian = false;
    t.machine = GetU16(h, false);
    const std::uint16_t nsections = GetU16(h + 2, false);
    const std::uint32_t symtab = GetU32(h + 8, false);
    const std::uint32_t nsymbols = GetU32(h + 12, false);
    const std::uint16_t optional = GetU16(h + 16, false);
    bool usual_big = false;
    const std::string_view machine = NameOf(coff_machines, t.machine, usual_big);
    t.wide = t.machine != 0x014C && t.machine != 0x01C4;
    const std::uint64_t strings = symtab + std::uint64_t{18} * nsymbols;
    std::uint32_t strings_size = 0;
    unsigned char sb[4];
    if (nsymbols > 0 && ReadAt(f, strings, sb, 4))
        strings_size = GetU32(sb, false);

    std::uint64_t defined = 0;
    bool found = false;
    std::uint16_t probe_section = 0;
    std::uint32_t probe_value = 0;
    for (std::uint32_t k = 0; k < nsymbols; ++k) {
        unsigned char b[18];
        if (!ReadAt(f, symtab + std::uint64_t{18} * k, b, sizeof b))
            return Unreadable(name);
        char symbol[64];
        if (GetU32(b, false) == 0) {
            ReadName(f, strings + GetU32(b + 4, false), strings + strings_size, symbol,
                     sizeof symbol);
        } else {
            std::memcpy(symbol, b, 8);
            symbol[8] = '\0';
        }
        const std::string_view sym = symbol;
        const std::uint32_t value = GetU32(b + 8, false);
        const auto section = static_cast<std::int16_t>(GetU16(b + 12, false));
        const unsigned storage = b[16];
        if (sym == "__gnu_lto_slim")
            return LtoRefused(name);
        if (sym == "@feat.00") {
            t.feat00 = true;
            t.feat00_value = value;
        }
        if (section > 0 && storage == 2)
            ++defined;
        if (section > 0 && storage == 2 && (sym == "binlist_probe" || sym == "_binlist_probe")) {
            found = true;
            t.underscore = sym[0] == '_';
            probe_section = static_cast<std::uint16_t>(section);
            probe_value = value;
        }
        k += b[17];
    }
    if (defined == 0)
        return Refused(name,
                       "defines no symbol, as an LTO object does: compile the probe "
                       "without LTO (-fno-lto)");
    unsigned char section[40];
    unsigned char facts[probe_bytes];
    if (found && probe_section <= nsections &&
        ReadAt(f, 20 + optional + std::uint64_t{40} * (probe_section - 1), section,
               sizeof section) &&
        ReadAt(f, std::uint64_t{GetU32(section + 20, false)} + probe_value, facts, sizeof facts) &&
        ProbeFacts(facts, t)) {
        t.from_probe = true;
        // Its kind of contents and access, without its alignment and
        // COMDAT selection.
        t.coff_characteristics = GetU32(section + 36, false) & ~std::uint32_t{0x00F01000};
    } else {
        // Another object of the build: Windows' unsigned long is 4 bytes
        // wide, and 32-bit x86 puts an underscore before C names.
        t.from_probe = false;
        t.underscore = t.machine == 0x014C;
        t.ulong_size = 4;
        t.ulong_align = 4;
        t.coff_characteristics = 0x40000040;
    }
    if (t.machine == 0x014C && !t.feat00) {
        // A 32-bit object without it keeps /SAFESEH from linking: its data
        // has no handlers to declare.
        t.feat00 = true;
        t.feat00_value = 1;
    }
    AppendKind(t, "coff-");
    AppendKind(t, machine);
    return true;
}

// Mach-O -------------------------------------------------------------

bool ReadMachO(std::FILE* f, const char* name, const unsigned char (&h)[64], Target& t)
{
    t.format = ObjectFormat::macho;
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
    static Section sections[256];
    std::uint32_t nsect = 0;
    std::uint32_t symoff = 0, nsyms = 0, stroff = 0, strsize = 0;
    std::uint64_t at = 32;
    const std::uint64_t end = 32 + std::uint64_t{sizeofcmds};
    for (std::uint32_t k = 0; k < ncmds && at + 8 <= end; ++k) {
        unsigned char c[8];
        if (!ReadAt(f, at, c, 8))
            return Unreadable(name);
        const std::uint32_t cmd = GetU32(c, false);
        const std::uint32_t size = GetU32(c + 4, false);
        if (size < 8 || at + size > end)
            return Unreadable(name);
        if (cmd == 0x19) {  // LC_SEGMENT_64
            unsigned char seg[72];
            if (size < 72 || !ReadAt(f, at, seg, sizeof seg))
                return Unreadable(name);
            const std::uint32_t n = GetU32(seg + 64, false);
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
        if ((type & 0xE0) != 0 || (type & 0x0E) != 0x0E)
            continue;  // a debugging entry, or not defined in a section
        ++defined;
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

}  // namespace

bool ReadProbe(std::FILE* f, const char* name, Target& t)
{
    t = {};
    unsigned char h[64] = {};
    const std::size_t got = std::fread(h, 1, sizeof h, f);
    if (std::ferror(f))
        return Unreadable(name);
    if (got >= 4 && h[0] == 'B' && h[1] == 'C' && h[2] == 0xC0 && h[3] == 0xDE)
        return LtoRefused(name);
    if (got >= 4 && GetU32(h, false) == 0x0B17C0DE)
        return LtoRefused(name);
    if (got >= 8 && std::memcmp(h, "!<arch>\n", 8) == 0)
        return Refused(name, "is a library: give one object of the build");
    if (got >= 52 && h[0] == 0x7F && h[1] == 'E' && h[2] == 'L' && h[3] == 'F')
        return ReadElf(f, name, h, t);
    if (got >= 32 && GetU32(h, false) == 0xFEEDFACF)
        return ReadMachO(f, name, h, t);
    if (got >= 28 && (GetU32(h, false) == 0xFEEDFACE || GetU32(h, true) == 0xCAFEBABE))
        return Refused(name,
                       "is a 32-bit or universal Mach-O file: give the object of one "
                       "64-bit architecture");
    bool usual_big = false;
    if (got >= 20 && !NameOf(coff_machines, GetU16(h, false), usual_big).empty() &&
        GetU16(h + 16, false) == 0)
        return ReadCoff(f, name, h, t);
    return Refused(name,
                   "is no object binlist-embed knows: not a relocatable ELF, COFF or "
                   "Mach-O object");
}
