// binlist-embed's parts: each object writer's output read back as a probe
// (the asset named binlist_probe, holding the probe's bytes, makes the
// object a probe of the same kind), the names a dependency file can
// carry, the C names it refuses, and the header's declarations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cname.hpp"
#include "depfile.hpp"
#include "header.hpp"
#include "probe.hpp"
#include "target.hpp"
#include "writers.hpp"

namespace {

// The probe's bytes of a target whose unsigned long is width bytes wide
// and aligned to align.
struct ProbeBytes {
    unsigned char bytes[16];
};

ProbeBytes FactsOf(unsigned width, unsigned align)
{
    ProbeBytes p{};
    std::memcpy(p.bytes, "binlist-probe", 13);
    p.bytes[13] = static_cast<unsigned char>(width);
    p.bytes[14] = static_cast<unsigned char>(align);
    return p;
}

// The object the target's writer makes of the probe's bytes, read back.
bool WrittenAndRead(const Target& t, Target& read)
{
    static ObjectPlan plan;
    const AssetSpec spec = {"binlist_probe", 16, false, 16, {}, false};
    if (!PlanObject(t, spec, plan))
        return false;
    const ProbeBytes facts = FactsOf(t.ulong_size, t.ulong_align);
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
        return false;
    std::fwrite(plan.head, 1, plan.head_length, f);
    std::fwrite(facts.bytes, 1, sizeof facts.bytes, f);
    std::fwrite(plan.tail, 1, plan.tail_length, f);
    std::rewind(f);
    const bool ok = ReadProbe(f, "written.o", read);
    std::fclose(f);
    return ok;
}

Target Elf(std::uint16_t machine, bool wide, bool big, unsigned width, unsigned align)
{
    Target t{};
    t.format = ObjectFormat::elf;
    t.machine = machine;
    t.wide = wide;
    t.big_endian = big;
    t.ulong_size = static_cast<std::uint8_t>(width);
    t.ulong_align = static_cast<std::uint8_t>(align);
    t.elf_flags = 0x5000400;
    t.osabi = 3;
    t.data_flags = 2;
    t.visibility = 2;
    return t;
}

TEST(ObjectWriters, EachKindReadsBackAsItsProbe)
{
    struct Case {
        const char* kind;
        Target target;
    };
    Target coff32{};
    coff32.format = ObjectFormat::coff;
    coff32.machine = 0x014C;
    coff32.underscore = true;
    coff32.feat00 = true;
    coff32.feat00_value = 1;
    coff32.ulong_size = 4;
    coff32.ulong_align = 4;
    coff32.coff_characteristics = 0x40000040;
    Target coff64 = coff32;
    coff64.machine = 0x8664;
    coff64.underscore = false;
    coff64.wide = true;
    Target arm64 = coff64;
    arm64.machine = 0xAA64;
    Target macho{};
    macho.format = ObjectFormat::macho;
    macho.wide = true;
    macho.cputype = 0x0100000C;
    macho.underscore = true;
    macho.ulong_size = 8;
    macho.ulong_align = 8;
    const Case cases[] = {
        {"elf64-x86-64", Elf(62, true, false, 8, 8)},
        {"elf32-i386", Elf(3, false, false, 4, 4)},
        {"elf64-s390", Elf(22, true, true, 8, 8)},
        {"elf32-ppc", Elf(20, false, true, 4, 4)},
        {"elf64-aarch64-be", Elf(183, true, true, 8, 8)},
        {"elf32-avr", Elf(83, false, false, 4, 1)},
        {"elf32-machine9999-le", Elf(9999, false, false, 4, 4)},
        {"coff-i386", coff32},
        {"coff-x86-64", coff64},
        {"coff-arm64", arm64},
        {"macho-arm64", macho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Target read{};
        ASSERT_TRUE(WrittenAndRead(c.target, read));
        EXPECT_STREQ(read.kind, c.kind);
        EXPECT_TRUE(read.from_probe);
        EXPECT_EQ(read.ulong_size, c.target.ulong_size);
        EXPECT_EQ(read.ulong_align, c.target.ulong_align);
        EXPECT_EQ(read.underscore, c.target.underscore);
        EXPECT_EQ(read.big_endian, c.target.big_endian);
        if (c.target.format == ObjectFormat::elf) {
            EXPECT_EQ(read.elf_flags, c.target.elf_flags);
            EXPECT_EQ(read.osabi, c.target.osabi);
            EXPECT_EQ(read.visibility, c.target.visibility);
        }
    }
}

TEST(Depfile, EscapesWhatMakeAndNinjaReadBack)
{
    std::string rule;
    AppendDepfilePath(rule, "a b#c$d.bin");
    EXPECT_EQ(rule, "a\\ b\\#c$$d.bin");
    EXPECT_TRUE(DepfileRefusal("dir/a b#c$d.bin", true).empty());
    EXPECT_TRUE(DepfileRefusal("50%.bin", false).empty());
    for (const char* name : {"ab:c", "a;b", "a*b", "a?b", "a[b", "a]b", "a|b", "a\nb", "a\tb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(DepfileRefusal(name, false).empty());
    }
    EXPECT_FALSE(DepfileRefusal("50%.o", true).empty());
#ifndef _WIN32
    EXPECT_FALSE(DepfileRefusal("a\\b", false).empty());
    EXPECT_FALSE(DepfileRefusal("C:/a", false).empty());
#else
    EXPECT_TRUE(DepfileRefusal("C:\\a", false).empty());
#endif
}

TEST(SymbolRefusal, AsBinlistEmbedRefusesThem)
{
    EXPECT_EQ(SymbolRefusal("logo"), "");
    EXPECT_EQ(SymbolRefusal("Logo_2"), "");
    EXPECT_EQ(SymbolRefusal("2logo"), "is not a C identifier");
    EXPECT_EQ(SymbolRefusal("lo-go"), "is not a C identifier");
    EXPECT_EQ(SymbolRefusal(""), "is not a C identifier");
    EXPECT_EQ(SymbolRefusal("int"), "is a C or C++ keyword");
    EXPECT_EQ(SymbolRefusal("co_await"), "is a C or C++ keyword");
    EXPECT_EQ(SymbolRefusal("_Bool"), "is a C or C++ keyword");
    EXPECT_EQ(SymbolRefusal("_logo"), "is reserved in C and C++");
    EXPECT_EQ(SymbolRefusal("lo__go"), "is reserved in C and C++");
    EXPECT_EQ(SymbolRefusal("main"), "is reserved in C and C++");
    EXPECT_NE(SymbolRefusal(std::string(600, 'a')), "");
}

TEST(Header, DeclaresTheArrayAndItsSize)
{
    const HeaderSpec plain = {"logo", "assets/a*/b.png", "logo", 12, 0, false};
    const std::string text = HeaderText(plain);
    EXPECT_EQ(text,
              "/* Generated by binlist-embed from assets/a*\\/b.png. */\n"
              "#ifndef BINLIST_EMBED_logo_H\n#define BINLIST_EMBED_logo_H\n\n"
              "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
              "extern const unsigned char logo[12];\n"
              "extern const unsigned long logo_size;\n\n"
              "#ifdef __cplusplus\n}\n#endif\n\n"
              "#if defined(__cplusplus) && __cplusplus >= 202002L && defined(__has_include)\n"
              "#if __has_include(<span>)\n#include <span>\n#include <string_view>\n\n"
              "namespace binlist {\n"
              "/* The bytes of logo: the view is a constant expression, the bytes are\n"
              "   not. std::as_bytes gives them as std::byte. */\n"
              "inline constexpr std::span<const unsigned char, 12> logo{::logo, 12};\n"
              "}  // namespace binlist\n#endif\n#endif\n\n#endif\n");
    HeaderSpec texted = plain;
    texted.length = 13;
    texted.text = true;
    EXPECT_NE(
        HeaderText(texted).find("inline constexpr std::span<const unsigned char, 12> logo{::logo, "
                                "12};\n/* Its text, without the 0 after it. */\n"
                                "inline std::string_view logo_text() noexcept\n{\n    return "
                                "{reinterpret_cast<const char*>(::logo), 12};\n}\n"),
        std::string::npos);
    const HeaderSpec aligned = {"logo", "a.png", "logo", 12, 64, true};
    const std::string exported = HeaderText(aligned);
    EXPECT_NE(exported.find("BINLIST_EMBED_API_logo __attribute__((__aligned__(64))) extern const "
                            "unsigned char logo[12];"),
              std::string::npos);
    EXPECT_NE(exported.find("#define BINLIST_EMBED_API_logo __declspec(dllimport)"),
              std::string::npos);
    EXPECT_EQ(HeaderGuard("out/binlist/my-logo.h"), "my_logo");
}

}  // namespace
