// The COFF writer: an object for the probe's machine, with no time stamp.
// The array and its size are in .rdata (the array in the section asked
// for, and the size in .rdata, where one is); on 32-bit x86 the names get
// their underscore and the object its @feat.00. An exported asset gets a
// .drectve section that tells the linker to export both, as data.
#include <string>

#include "bytes.hpp"
#include "writers.hpp"

namespace {

constexpr std::uint32_t scn_link_info = 0x00000200;
constexpr std::uint32_t scn_link_remove = 0x00000800;
constexpr std::uint32_t scn_align_1 = 0x00100000;
constexpr std::uint8_t class_external = 2;
constexpr std::uint8_t class_static = 3;
constexpr std::size_t max_sections = 3;

struct Section {
    std::string_view name;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t characteristics;
};

// The alignment bits of a section's characteristics.
constexpr std::uint32_t AlignBits(std::uint64_t align)
{
    return (Log2(align) + 1) << 20;
}

// A name of at most 8 bytes in place, or a longer one as its offset in
// the string table: for a section "/<offset>", for a symbol four zeros
// and the offset.
void PutName(ByteBuf& b, ByteBuf& strings, std::string_view prefix, std::string_view name,
             std::string_view suffix, bool section)
{
    const std::size_t length = prefix.size() + name.size() + suffix.size();
    if (length <= 8) {
        PutText(b, prefix);
        PutText(b, name);
        PutText(b, suffix);
        PutZeros(b, 8 - length);
        return;
    }
    const auto at = static_cast<std::uint32_t>(strings.length);
    PutText(strings, prefix);
    PutText(strings, name);
    PutText(strings, suffix);
    PutU8(strings, 0);
    if (section) {
        // "/" and the offset in decimal, in the 8 bytes.
        char offset[8] = {'/'};
        char digits[8];
        std::size_t n = 0;
        std::uint32_t rest = at;
        do {
            digits[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && n < 7);
        for (std::size_t k = 0; k < n; ++k)
            offset[1 + k] = digits[n - 1 - k];
        PutBytes(b, offset, sizeof offset);
    } else {
        PutU32(b, 0);
        PutU32(b, at);
    }
}

void PutSymbol(ByteBuf& b, ByteBuf& strings, std::string_view prefix, std::string_view name,
               std::string_view suffix, std::uint32_t value, std::uint16_t section,
               std::uint8_t storage, std::uint8_t aux)
{
    PutName(b, strings, prefix, name, suffix, false);
    PutU32(b, value);
    PutU16(b, section);
    PutU16(b, 0);  // type: not a function
    PutU8(b, storage);
    PutU8(b, aux);
}

}  // namespace

bool PlanCoffObject(const Target& t, const AssetSpec& a, ObjectPlan& plan)
{
    const bool split = !a.section.empty();
    const std::uint64_t array_length = a.length + (a.text ? 1 : 0);
    const std::string_view prefix = t.underscore ? "_" : "";
    Section sections[max_sections] = {};
    std::size_t count = 0;
    const std::size_t n = std::size_t{1} + (split ? 1U : 0U) + (a.exported ? 1U : 0U);
    const std::uint64_t array_offset = RoundUp(20 + 40 * n, 16);
    const std::uint64_t tail_at = array_offset + a.length;

    ByteBuf tail = {plan.tail, sizeof plan.tail, 0, false, false};
    static unsigned char strings_space[4096];
    ByteBuf strings = {strings_space, sizeof strings_space, 0, false, false};
    PutU32(strings, 0);  // its length, set at the end

    if (a.text)
        PutU8(tail, 0);
    std::uint32_t size_value = 0;
    std::uint16_t size_section = 1;
    const std::uint32_t data = t.coff_characteristics;
    if (!split) {
        PadTo(tail, tail_at, t.ulong_align);
        size_value = static_cast<std::uint32_t>(tail_at + tail.length - array_offset);
        PutUnsigned(tail, a.length, t.ulong_size);
        const std::uint64_t align = a.align > t.ulong_align ? a.align : t.ulong_align;
        sections[count++] = {".rdata", static_cast<std::uint32_t>(array_offset),
                             static_cast<std::uint32_t>(tail_at + tail.length - array_offset),
                             data | AlignBits(align)};
    } else {
        sections[count++] = {a.section, static_cast<std::uint32_t>(array_offset),
                             static_cast<std::uint32_t>(array_length), data | AlignBits(a.align)};
        PadTo(tail, tail_at, 4);
        size_section = 2;
        sections[count++] = {".rdata", static_cast<std::uint32_t>(tail_at + tail.length),
                             t.ulong_size, data | AlignBits(t.ulong_align)};
        PutUnsigned(tail, a.length, t.ulong_size);
    }
    if (a.exported) {
        // The names as the C compiler knows them (the linker adds the
        // underscore of 32-bit x86 itself), quoted as GCC quotes them: a
        // linker that reads the directive as a module definition has
        // words of its own, "data" among them.
        const std::string directive = " -export:\"" + std::string(a.symbol) + "\",data -export:\"" +
                                      std::string(a.symbol) + "_size\",data";
        sections[count++] = {".drectve", static_cast<std::uint32_t>(tail_at + tail.length),
                             static_cast<std::uint32_t>(directive.size()),
                             scn_link_info | scn_link_remove | scn_align_1};
        PutText(tail, directive);
    }

    // The symbols: @feat.00, each section's, the array and the size.
    PadTo(tail, tail_at, 4);
    const std::uint64_t symbols_at = tail_at + tail.length;
    std::uint32_t symbols = 0;
    if (t.feat00) {
        PutSymbol(tail, strings, "", "@feat.00", "", t.feat00_value, 0xFFFF, class_static, 0);
        ++symbols;
    }
    for (std::size_t k = 0; k < count; ++k) {
        PutSymbol(tail, strings, "", sections[k].name, "", 0, static_cast<std::uint16_t>(k + 1),
                  class_static, 1);
        PutU32(tail, sections[k].size);
        PutU16(tail, 0);  // relocations
        PutU16(tail, 0);  // line numbers
        PutU32(tail, 0);  // checksum
        PutU16(tail, 0);  // number: no COMDAT
        PutU8(tail, 0);   // selection
        PutZeros(tail, 3);
        symbols += 2;
    }
    PutSymbol(tail, strings, prefix, a.symbol, "", 0, 1, class_external, 0);
    PutSymbol(tail, strings, prefix, a.symbol, "_size", size_value, size_section, class_external,
              0);
    symbols += 2;

    // The section headers name their sections in the string table too, so
    // it is complete only once they are made.
    ByteBuf head = {plan.head, sizeof plan.head, 0, false, false};
    PutU16(head, t.machine);
    PutU16(head, static_cast<std::uint16_t>(count));
    PutU32(head, 0);  // no time stamp
    PutU32(head, static_cast<std::uint32_t>(symbols_at));
    PutU32(head, symbols);
    PutU16(head, 0);  // no optional header
    PutU16(head, 0);  // characteristics
    for (std::size_t k = 0; k < count; ++k) {
        const Section& s = sections[k];
        PutName(head, strings, "", s.name, "", true);
        PutU32(head, 0);  // virtual size
        PutU32(head, 0);  // virtual address
        PutU32(head, s.size);
        PutU32(head, s.offset);
        PutU32(head, 0);  // relocations
        PutU32(head, 0);  // line numbers
        PutU16(head, 0);
        PutU16(head, 0);
        PutU32(head, s.characteristics);
    }
    PutZeros(head, static_cast<std::size_t>(array_offset - head.length));
    PatchU32(strings, 0, static_cast<std::uint32_t>(strings.length));
    PutBytes(tail, strings.data, strings.length);

    plan.head_length = head.length;
    plan.data_length = a.length;
    plan.tail_length = tail.length;
    const bool fits = tail_at + tail.length < (std::uint64_t{1} << 32);
    return !head.overflow && !tail.overflow && !strings.overflow && fits;
}
