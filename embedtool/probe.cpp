/*
 * Recognises an object's format from its first 64 bytes and hands those bytes to the reader of
 * that format, which fills the Target. The source text kept here, once compiled, gives the bytes
 * those readers search for and ProbeFacts decodes. A file that matches no reader ends in one
 * message and false.
 */
#include "probe.hpp"

#include <cstring>

#include "bytes.hpp"
#include "proberead.hpp"

// The array is a fixed layout shared with ProbeFacts: 13 letters equal to probe_magic, the width
// at index 13, the alignment at 14, and a 0 that fills up probe_bytes. Change them together.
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

bool ReadProbe(std::FILE* f, const char* name, Target& t)
{
    // The readers rely on this clearing: they append to kind and count carried sections and
    // symbols up from zero.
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
    // COFF has no magic number, so it is tried after the formats that have one, by a known machine
    // and an optional header of size 0.
    if (got >= 20 && IsCoffMachine(GetU16(h, false)) && GetU16(h + 16, false) == 0)
        return ReadCoff(f, name, h, t);
    return Refused(name,
                   "is no object binlist-embed knows: not a relocatable ELF, COFF or "
                   "Mach-O object");
}
