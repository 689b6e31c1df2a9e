// The reader of ELF objects: class, byte order, machine, flags and OS ABI
// from the header; the notes and attributes the linker decides on; the
// probe's symbol, its section and its visibility.
#include <cstring>

#include "bytes.hpp"
#include "proberead.hpp"

namespace {

// The last member decides whether the kind gets a suffix for its byte order; ReadElf compares it
// with the order in the header.
constexpr MachineName elf_machines[] = {
    {2, "sparc", true},        {3, "i386", false},      {4, "m68k", true},
    {8, "mips", true},         {20, "ppc", true},       {21, "ppc64", true},
    {22, "s390", true},        {40, "arm", false},      {42, "sh", false},
    {43, "sparcv9", true},     {62, "x86-64", false},   {83, "avr", false},
    {105, "msp430", false},    {183, "aarch64", false}, {243, "riscv", false},
    {258, "loongarch", false}, {164, "hexagon", false}, {94, "xtensa", false},
};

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

// Reads one section header of 64 or 40 bytes at offset at. t.wide and t.big_endian must be set
// before the call, as they choose the layout and the byte order. On failure s is left as it was.
bool ReadElfSection(std::FILE* f, const Target& t, std::uint64_t at, ElfSection& s)
{
    unsigned char b[64];
    const std::size_t n = t.wide ? 64 : 40;
    if (!ReadAt(f, at, b, n))
        return false;
    const bool be = t.big_endian;
    if (t.wide) {
        // The values follow the order of ElfSection's members, so the two change together. The
        // address and info fields of the header are passed over.
        s = {GetU32(b, be),      GetU32(b + 4, be),  GetU64(b + 8, be),  GetU64(b + 24, be),
             GetU64(b + 32, be), GetU32(b + 40, be), GetU64(b + 48, be), GetU64(b + 56, be)};
    } else {
        s = {GetU32(b, be),      GetU32(b + 4, be),  GetU32(b + 8, be),  GetU32(b + 16, be),
             GetU32(b + 20, be), GetU32(b + 24, be), GetU32(b + 32, be), GetU32(b + 36, be)};
    }
    return true;
}

// ReadElf copies a matching name into CarriedSection::name without a length check, so each entry
// here must be shorter than that array's 32 bytes.
constexpr std::string_view carried_names[] = {
    ".note.gnu.property",  // x86's CET, AArch64's BTI and PAC
    ".ARM.attributes",     // Arm's build attributes: the float ABI, the architecture
    ".riscv.attributes",   // RISC-V's: the ISA string, the stack alignment
    ".gnu.attributes",     // Power's and others': the float ABI
    ".MIPS.abiflags",      // MIPS's: the ISA and the float ABI
};

}  // namespace

// Goes from the header to the section headers, then the symbols, then the probe's bytes, each step
// using offsets found by the one before. The kind is put together last, when the object has been
// accepted.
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
    // The entry point and the two table offsets are 8 bytes wide in the 64-bit class and 4 in the
    // other, which moves the fields after them.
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
    // Section 0 describes no contents, but it holds the section count and name table index when
    // these don't fit the header's 16-bit fields, so it is read before either is used.
    if (shoff == 0 || !ReadElfSection(f, t, shoff, first))
        return Unreadable(name);
    // A count of 0 means the real one is in section 0's size. The cap keeps the value within 32
    // bits and bounds the loop below.
    if (shnum == 0)
        shnum = static_cast<std::uint32_t>(std::min<std::uint64_t>(first.size, 0xFFFFFF));
    // 0xFFFF is the escape value that says the index is in section 0's link field.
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
        // Type 2 is the symbol table; the first one found is used.
        if (s.type == 2 && !has_symtab) {
            symtab = s;
            has_symtab = true;
        }
        for (const std::string_view carried : carried_names) {
            if (sn != carried)
                continue;
            // The check comes before anything is stored, so a seventh match or a section of 1025
            // bytes refuses the object. Leaving it out silently would change what the linker
            // decides.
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
    // The symbol table's link field is the index of the string table that holds its names.
    if (has_symtab &&
        (symtab.link >= shnum || !ReadElfSection(f, t, shoff + shsize * symtab.link, strings)))
        return Unreadable(name);
    const std::uint64_t symbols = has_symtab ? symtab.size / entsize : 0;
    // Entry 0 is the reserved null symbol.
    for (std::uint64_t k = 1; k < symbols; ++k) {
        unsigned char b[24];
        if (!ReadAt(f, symtab.offset + k * entsize, b, entsize))
            return Unreadable(name);
        std::uint32_t sname = GetU32(b, be);
        std::uint8_t info, other;
        std::uint16_t shndx;
        std::uint64_t value;
        // The two classes order the fields differently: the 64-bit one puts info, other and the
        // section index before the value.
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
        // Section symbols (kind 3) and file symbols (kind 4) don't count, since an object can have
        // them without defining anything a program could use.
        if (shndx != 0 && kind != 3 && kind != 4 && !sym.empty())
            ++defined;
        if (shndx != 0 && (sym == "binlist_probe" || sym == "_binlist_probe")) {
            found = true;
            t.underscore = sym[0] == '_';
            // The low two bits of this byte are the visibility; the others belong to the
            // processor.
            t.visibility = other & 3;
            probe_section = shndx;
            probe_value = value;
        }
        // Keeps undefined global (1) and weak (2) symbols. A name that starts with 1 was cut by
        // ReadName and would refer to a different symbol. Those past max_carried_symbols are
        // passed over.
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
    // In a relocatable object a symbol's value is an offset into its section, so it is added to
    // the section's place in the file. Type 1 means the section has its contents in the file.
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
        // The names gathered above are what that object's own code refers to, so they are dropped
        // here.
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
        // With no known usual order, this makes the test below always true, so the order is named:
        // machine 999 in a little-endian 64-bit object gives elf64-machine999-le.
        usual_big = !t.big_endian;
    } else {
        AppendKind(t, machine);
    }
    // A big-endian aarch64 object gets elf64-aarch64-be, a little-endian one just elf64-aarch64.
    if (usual_big != t.big_endian)
        AppendKind(t, t.big_endian ? "-be" : "-le");
    return true;
}
