// The ELF writer: a relocatable object of the probe's class, byte order,
// machine, flags and OS ABI. The array has a read-only section of its own
// (.rodata.<symbol>, or the section asked for), the size another
// (.rodata.<symbol>_size), so that a linker that collects unused sections
// may drop them; .note.GNU-stack asks for no executable stack, and the
// probe's notes and build attributes are copied, so that the program keeps
// what its own objects declare (CET or BTI, a float ABI).
#include <cstring>

#include "bytes.hpp"
#include "writers.hpp"

namespace {

// These numbers are fixed by the ELF format and are the same in both classes; only the width and
// order of the fields that hold them change.
constexpr std::uint32_t sht_progbits = 1;
constexpr std::uint32_t sht_symtab = 2;
constexpr std::uint32_t sht_strtab = 3;
constexpr std::uint64_t shf_alloc = 0x2;
// The binding sits in the high four bits and the type in the low four, so 0x11 is global (1) and
// object (1), and 0x10 is global with no type.
constexpr std::uint8_t stb_global_object = 0x11;
constexpr std::uint8_t stb_global_notype = 0x10;

// A section header as the writer fills it.
struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint32_t info;
    std::uint64_t align;
    std::uint64_t entsize;
};

// A symbol as the writer fills it.
struct Symbol {
    std::uint32_t name;
    std::uint8_t info;
    std::uint8_t other;
    std::uint16_t shndx;
    std::uint64_t value;
    std::uint64_t size;
};

// The writer itself makes seven sections, counting the null one at index 0, and three symbols,
// again with a null one. The arrays of these sizes are filled without a bounds check, so
// carried_count and symbol_count in the target must stay within their maxima, and a new fixed
// section or symbol must be counted here.
constexpr std::size_t max_sections = 8 + max_carried_sections;
constexpr std::size_t max_symbols = 3 + max_carried_symbols;

// Four fields are always 4 bytes and six follow the class, which makes 4*4 + 6*8 = 64 bytes in
// ELF64 and 4*4 + 6*4 = 40 in ELF32. The file header states the same entry size, so the two must
// change together.
void PutSectionHeader(ByteBuf& b, bool wide, const SectionHeader& s)
{
    PutU32(b, s.name);
    PutU32(b, s.type);
    PutUnsigned(b, s.flags, wide ? 8 : 4);
    PutUnsigned(b, 0, wide ? 8 : 4);  // address
    PutUnsigned(b, s.offset, wide ? 8 : 4);
    PutUnsigned(b, s.size, wide ? 8 : 4);
    PutU32(b, s.link);
    PutU32(b, s.info);
    PutUnsigned(b, s.align, wide ? 8 : 4);
    PutUnsigned(b, s.entsize, wide ? 8 : 4);
}

// The two classes order the fields differently, not just in width: ELF64 puts info, other and
// shndx before the value, ELF32 after the size. An entry takes 24 or 16 bytes, the figures
// symbol_size repeats.
void PutSymbol(ByteBuf& b, bool wide, const Symbol& s)
{
    PutU32(b, s.name);
    if (wide) {
        PutU8(b, s.info);
        PutU8(b, s.other);
        PutU16(b, s.shndx);
        PutU64(b, s.value);
        PutU64(b, s.size);
    } else {
        PutU32(b, static_cast<std::uint32_t>(s.value));
        PutU32(b, static_cast<std::uint32_t>(s.size));
        PutU8(b, s.info);
        PutU8(b, s.other);
        PutU16(b, s.shndx);
    }
}

// Adds name, with its terminating 0, to a string table; its offset.
std::uint32_t AddString(ByteBuf& table, std::string_view prefix, std::string_view name,
                        std::string_view suffix = {})
{
    const auto at = static_cast<std::uint32_t>(table.length);
    PutText(table, prefix);
    PutText(table, name);
    PutText(table, suffix);
    PutU8(table, 0);
    return at;
}

}  // namespace

// Lays out everything but the array's bytes, which are never loaded here: plan.head goes before
// them and plan.tail after, and offsets are computed as if the three were joined. The plan is
// filled in even on failure, so it may be used only when the result is true.
bool PlanElfObject(const Target& t, const AssetSpec& a, ObjectPlan& plan)
{
    const bool wide = t.wide;
    const std::uint64_t word = wide ? 8 : 4;
    const std::uint64_t header_size = wide ? 64 : 52;
    // ELF32 and ELF64 share this offset: a 64-byte header ends right at it, and a 52-byte one is
    // followed by 12 zeros.
    const std::uint64_t array_offset = 64;
    // A text's closing 0 counts in the section and in the symbol's size, but not in the length
    // stored under the _size symbol.
    const std::uint64_t array_length = a.length + (a.text ? 1 : 0);

    // Both string tables live in static storage and are started afresh by each call, so two calls
    // must not run at once. Names that do not fit show up in the overflow flags tested at the end.
    static unsigned char names_space[4096];
    static unsigned char strings_space[4096];
    ByteBuf names = {names_space, sizeof names_space, 0, t.big_endian, false};
    ByteBuf strings = {strings_space, sizeof strings_space, 0, t.big_endian, false};
    // Offset 0 of a string table must be the empty string, since a name field of 0 means no name,
    // as in the null section and null symbol.
    PutU8(names, 0);
    PutU8(strings, 0);
    ByteBuf tail = {plan.tail, sizeof plan.tail, 0, t.big_endian, false};
    // Any position in the file past the data is tail_at + tail.length. Each section below
    // therefore takes its offset after its padding and before its bytes are put.
    const std::uint64_t tail_at = array_offset + a.length;

    SectionHeader sections[max_sections] = {};
    // Index 0 stays the all-zero null section that ELF requires, so the first real section gets
    // index 1.
    std::size_t count = 1;
    const std::uint64_t data_flags = t.data_flags | shf_alloc;

    // The array, and its 0.
    if (a.text)
        PutU8(tail, 0);
    const std::size_t array_index = count++;
    sections[array_index] = {
        .name = a.section.empty() ? AddString(names, ".rodata.", a.symbol)
                                  : AddString(names, "", a.section),
        .type = sht_progbits,
        .flags = data_flags,
        .offset = array_offset,
        .size = array_length,
        .link = 0,
        .info = 0,
        .align = a.align,
        .entsize = 0,
    };

    // The size.
    PadTo(tail, tail_at, t.ulong_align);
    const std::size_t size_index = count++;
    sections[size_index] = {
        .name = AddString(names, ".rodata.", a.symbol, "_size"),
        .type = sht_progbits,
        .flags = data_flags,
        .offset = tail_at + tail.length,
        .size = t.ulong_size,
        .link = 0,
        .info = 0,
        .align = t.ulong_align,
        .entsize = 0,
    };
    PutUnsigned(tail, a.length, t.ulong_size);

    // The probe's notes and attributes, as they are.
    for (std::size_t k = 0; k < t.carried_count; ++k) {
        const CarriedSection& c = t.carried[k];
        // An alignment of 0 means no constraint in ELF, as 1 does, but it cannot serve as a step
        // to pad to. The header still keeps the value the probe had.
        PadTo(tail, tail_at, c.align == 0 ? 1 : c.align);
        sections[count++] = {
            .name = AddString(names, "", c.name),
            .type = c.type,
            .flags = c.flags,
            .offset = tail_at + tail.length,
            .size = c.size,
            .link = 0,
            .info = 0,
            .align = c.align,
            .entsize = 0,
        };
        PutBytes(tail, c.bytes, c.size);
    }

    // No executable stack.
    sections[count++] = {
        .name = AddString(names, "", ".note.GNU-stack"),
        .type = sht_progbits,
        .flags = 0,
        .offset = tail_at + tail.length,
        .size = 0,
        .link = 0,
        .info = 0,
        .align = 1,
        .entsize = 0,
    };

    // The symbols: the array, the size, then what the data needs.
    const std::string_view prefix = t.underscore ? "_" : "";
    // An exported asset gets default visibility (0); otherwise both symbols take the visibility
    // recorded in the target.
    const std::uint8_t visibility = a.exported ? 0 : t.visibility;
    Symbol symbols[max_symbols] = {};
    std::size_t symbol_count = 1;
    symbols[symbol_count++] = {
        .name = AddString(strings, prefix, a.symbol),
        .info = stb_global_object,
        .other = visibility,
        .shndx = static_cast<std::uint16_t>(array_index),
        .value = 0,
        .size = array_length,
    };
    symbols[symbol_count++] = {
        .name = AddString(strings, prefix, a.symbol, "_size"),
        .info = stb_global_object,
        .other = visibility,
        .shndx = static_cast<std::uint16_t>(size_index),
        .value = 0,
        .size = t.ulong_size,
    };
    // Section index 0 marks a symbol as undefined, so the linker has to find it in another object.
    // Unlike the two names above, these are written without the underscore prefix.
    for (std::size_t k = 0; k < t.symbol_count; ++k) {
        symbols[symbol_count++] = {
            .name = AddString(strings, "", t.symbols[k].name),
            .info = stb_global_notype,
            .other = 0,
            .shndx = 0,
            .value = 0,
            .size = 0,
        };
    }
    PadTo(tail, tail_at, word);
    const std::uint64_t symbol_size = wide ? 24 : 16;
    // The link field must name the string table of the symbols, which is why .strtab has to be the
    // very next section counted; a section added between the two would break the link.
    const std::size_t symtab_index = count++;
    sections[symtab_index] = {
        .name = AddString(names, "", ".symtab"),
        .type = sht_symtab,
        .flags = 0,
        .offset = tail_at + tail.length,
        .size = symbol_size * symbol_count,
        .link = static_cast<std::uint32_t>(symtab_index + 1),
        .info = 1,  // the first global symbol
        .align = word,
        .entsize = symbol_size,
    };
    for (std::size_t k = 0; k < symbol_count; ++k)
        PutSymbol(tail, wide, symbols[k]);
    const std::size_t strtab_index = count++;
    sections[strtab_index] = {
        .name = AddString(names, "", ".strtab"),
        .type = sht_strtab,
        .flags = 0,
        .offset = tail_at + tail.length,
        .size = strings.length,
        .link = 0,
        .info = 0,
        .align = 1,
        .entsize = 0,
    };
    PutBytes(tail, strings.data, strings.length);
    const std::size_t shstrtab_index = count++;
    // The table's own name goes in before its length is taken and its bytes are copied. A name
    // added later would be missing from the file.
    const std::uint32_t shstrtab_name = AddString(names, "", ".shstrtab");
    sections[shstrtab_index] = {
        .name = shstrtab_name,
        .type = sht_strtab,
        .flags = 0,
        .offset = tail_at + tail.length,
        .size = names.length,
        .link = 0,
        .info = 0,
        .align = 1,
        .entsize = 0,
    };
    PutBytes(tail, names.data, names.length);

    // The header table comes last, once every offset and size is known, and is aligned to the
    // class's word.
    PadTo(tail, tail_at, word);
    const std::uint64_t section_headers = tail_at + tail.length;
    for (std::size_t k = 0; k < count; ++k)
        PutSectionHeader(tail, wide, sections[k]);

    // The file header, then zeros up to the array.
    ByteBuf head = {plan.head, sizeof plan.head, 0, t.big_endian, false};
    // The two 2s stand for 64-bit and for big-endian, the 1 after them for the format version; the
    // bytes not listed are zero.
    const unsigned char ident[16] = {
        0x7F,
        'E',
        'L',
        'F',
        static_cast<unsigned char>(wide ? 2 : 1),
        static_cast<unsigned char>(t.big_endian ? 2 : 1),
        1,
        t.osabi,
        t.abiversion,
    };
    PutBytes(head, ident, sizeof ident);
    PutU16(head, 1);  // ET_REL
    PutU16(head, t.machine);
    PutU32(head, 1);                     // EV_CURRENT
    PutUnsigned(head, 0, wide ? 8 : 4);  // entry
    PutUnsigned(head, 0, wide ? 8 : 4);  // program headers
    // This offset is known only now, which is why the head is built after the tail although it
    // comes first in the file.
    PutUnsigned(head, section_headers, wide ? 8 : 4);
    PutU32(head, t.elf_flags);
    PutU16(head, static_cast<std::uint16_t>(header_size));
    PutU16(head, 0);  // program header size
    PutU16(head, 0);  // program headers
    PutU16(head, wide ? 64 : 40);
    PutU16(head, static_cast<std::uint16_t>(count));
    PutU16(head, static_cast<std::uint16_t>(shstrtab_index));
    PutZeros(head, static_cast<std::size_t>(array_offset - header_size));

    plan.head_length = head.length;
    plan.data_length = a.length;
    plan.tail_length = tail.length;
    // An ELF32 object holds no offset past 4 GiB.
    const bool fits = wide || section_headers + tail.length < (std::uint64_t{1} << 32);
    return !head.overflow && !tail.overflow && !names.overflow && !strings.overflow && fits;
}
