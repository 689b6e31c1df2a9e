// The reader of COFF objects: the machine, the probe's symbol and its
// section's characteristics, @feat.00.
#include <cstring>

#include "bytes.hpp"
#include "proberead.hpp"

namespace {

constexpr MachineName coff_machines[] = {
    {0x014C, "i386", false},
    {0x8664, "x86-64", false},
    {0xAA64, "arm64", false},
    {0x01C4, "arm", false},
};

}  // namespace

bool IsCoffMachine(std::uint16_t machine)
{
    bool usual_big = false;
    return !NameOf(coff_machines, machine, usual_big).empty();
}

// Walks the symbol table once for the probe and @feat.00, then follows the probe's section to its
// bytes. If any step of that fails, the object is treated as an ordinary one of the build and gets
// fixed values.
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
    // The string table follows the symbol records of 18 bytes each: a table at 512 with 10 symbols
    // puts it at 692. The product is 64-bit, so a large count does not wrap.
    const std::uint64_t strings = symtab + std::uint64_t{18} * nsymbols;
    std::uint32_t strings_size = 0;
    unsigned char sb[4];
    // The table's first four bytes are its size. If they can't be read the size stays 0, and
    // ReadName then gives an empty name for each long symbol.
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
        // Four zero bytes mean that the next four are an offset into the string table. Otherwise
        // the name is in the record itself, with no terminator when it fills all 8 bytes.
        if (GetU32(b, false) == 0) {
            ReadName(f, strings + GetU32(b + 4, false), strings + strings_size, symbol,
                     sizeof symbol);
        } else {
            std::memcpy(symbol, b, 8);
            symbol[8] = '\0';
        }
        const std::string_view sym = symbol;
        const std::uint32_t value = GetU32(b + 8, false);
        // The number is signed because absolute and debugging symbols have negative ones and
        // undefined symbols have 0; only positive numbers name a section.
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
        // Skips the auxiliary records, which are not symbols: a symbol at index 5 with 2 of them
        // is followed by the one at 8.
        k += b[17];
    }
    if (defined == 0)
        return Refused(name,
                       "defines no symbol, as an LTO object does: compile the probe "
                       "without LTO (-fno-lto)");
    unsigned char section[40];
    unsigned char facts[probe_bytes];
    // Section numbers start at 1 and each header takes 40 bytes, so section 3 of an object without
    // an optional header is at 100. ProbeFacts comes last, so it sees only bytes that were really
    // read.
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
