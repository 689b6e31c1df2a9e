// The Mach-O writer: a 64-bit object for the probe's CPU, with its build
// version. The array and its size are in __TEXT,__const (the array in the
// section asked for, and the size in __TEXT,__const, where one is), the
// names with their underscore.
#include <cstring>

#include "bytes.hpp"
#include "writers.hpp"

namespace {

constexpr std::uint32_t mh_subsections_via_symbols = 0x2000;
constexpr std::uint8_t n_sect_ext = 0x0F;
constexpr std::uint8_t n_pext = 0x10;

struct Section {
    std::string_view segment;
    std::string_view section;
    std::uint64_t addr;
    std::uint64_t size;
    std::uint64_t align;
};

void PutName16(ByteBuf& b, std::string_view name)
{
    PutText(b, name.substr(0, 16));
    PutZeros(b, 16 - (name.size() < 16 ? name.size() : 16));
}

}  // namespace

bool PlanMachOObject(const Target& t, const AssetSpec& a, ObjectPlan& plan)
{
    const bool split = !a.section.empty();
    const std::uint64_t array_length = a.length + (a.text ? 1 : 0);
    Section sections[2] = {};
    std::size_t count = 0;
    std::uint64_t size_addr = 0;
    std::uint8_t size_section = 1;
    if (!split) {
        size_addr = RoundUp(array_length, t.ulong_align);
        const std::uint64_t align = a.align > t.ulong_align ? a.align : t.ulong_align;
        sections[count++] = {"__TEXT", "__const", 0, size_addr + t.ulong_size, align};
    } else {
        const std::size_t comma = a.section.find(',');
        sections[count++] = {a.section.substr(0, comma), a.section.substr(comma + 1), 0,
                             array_length, a.align};
        size_addr = RoundUp(array_length, 8);
        size_section = 2;
        sections[count++] = {"__TEXT", "__const", size_addr, t.ulong_size, t.ulong_align};
    }
    const std::uint64_t span = size_addr + t.ulong_size;

    const std::uint32_t segment_size = 72 + 80 * static_cast<std::uint32_t>(count);
    const std::uint32_t commands = segment_size + t.build_version_size + 24 + 80;
    const std::uint32_t ncmds = 3 + (t.build_version_size > 0 ? 1 : 0);
    const std::uint64_t data_at = RoundUp(32 + commands, 16);
    const std::uint64_t tail_at = data_at + a.length;

    // The tail: the 0, the size, the symbols and their names.
    ByteBuf tail = {plan.tail, sizeof plan.tail, 0, false, false};
    if (a.text)
        PutU8(tail, 0);
    PutZeros(tail, static_cast<std::size_t>(data_at + size_addr - (tail_at + tail.length)));
    PutUnsigned(tail, a.length, t.ulong_size);
    PadTo(tail, tail_at, 8);
    const std::uint64_t symbols_at = tail_at + tail.length;
    const std::uint8_t type = n_sect_ext | (a.exported ? 0 : (t.visibility & n_pext));
    const std::string_view prefix = t.underscore ? "_" : "";
    const auto name_length = static_cast<std::uint32_t>(prefix.size() + a.symbol.size() + 1);
    PutU32(tail, 1);
    PutU8(tail, type);
    PutU8(tail, 1);
    PutU16(tail, 0);
    PutU64(tail, 0);
    PutU32(tail, 1 + name_length);
    PutU8(tail, type);
    PutU8(tail, size_section);
    PutU16(tail, 0);
    PutU64(tail, size_addr);
    const std::uint64_t strings_at = tail_at + tail.length;
    PutU8(tail, 0);
    PutText(tail, prefix);
    PutText(tail, a.symbol);
    PutU8(tail, 0);
    PutText(tail, prefix);
    PutText(tail, a.symbol);
    PutText(tail, "_size");
    PutU8(tail, 0);
    PadTo(tail, tail_at, 8);
    const std::uint64_t strings_size = tail_at + tail.length - strings_at;

    ByteBuf head = {plan.head, sizeof plan.head, 0, false, false};
    PutU32(head, 0xFEEDFACF);
    PutU32(head, t.cputype);
    PutU32(head, t.cpusubtype);
    PutU32(head, 1);  // MH_OBJECT
    PutU32(head, ncmds);
    PutU32(head, commands);
    PutU32(head, t.macho_flags & mh_subsections_via_symbols);
    PutU32(head, 0);
    // LC_SEGMENT_64, with no name, as an object's one segment has.
    PutU32(head, 0x19);
    PutU32(head, segment_size);
    PutZeros(head, 16);
    PutU64(head, 0);
    PutU64(head, span);
    PutU64(head, data_at);
    PutU64(head, span);
    PutU32(head, 7);  // maximum protection
    PutU32(head, 7);  // initial protection
    PutU32(head, static_cast<std::uint32_t>(count));
    PutU32(head, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const Section& s = sections[k];
        PutName16(head, s.section);
        PutName16(head, s.segment);
        PutU64(head, s.addr);
        PutU64(head, s.size);
        PutU32(head, static_cast<std::uint32_t>(data_at + s.addr));
        PutU32(head, Log2(s.align));
        PutU32(head, 0);  // relocations
        PutU32(head, 0);
        PutU32(head, 0);  // S_REGULAR
        PutZeros(head, 12);
    }
    PutBytes(head, t.build_version, t.build_version_size);
    // LC_SYMTAB
    PutU32(head, 0x2);
    PutU32(head, 24);
    PutU32(head, static_cast<std::uint32_t>(symbols_at));
    PutU32(head, 2);
    PutU32(head, static_cast<std::uint32_t>(strings_at));
    PutU32(head, static_cast<std::uint32_t>(strings_size));
    // LC_DYSYMTAB: no local symbol, two defined external ones, none
    // undefined.
    PutU32(head, 0xB);
    PutU32(head, 80);
    PutU32(head, 0);
    PutU32(head, 0);
    PutU32(head, 0);
    PutU32(head, 2);
    PutU32(head, 2);
    PutU32(head, 0);
    PutZeros(head, 48);
    PutZeros(head, static_cast<std::size_t>(data_at - head.length));

    plan.head_length = head.length;
    plan.data_length = a.length;
    plan.tail_length = tail.length;
    const bool fits = tail_at + tail.length < (std::uint64_t{1} << 32);
    return !head.overflow && !tail.overflow && fits;
}
