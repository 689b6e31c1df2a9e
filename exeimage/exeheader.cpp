#include "exeheader.hpp"

#include "console.hpp"

const InputKind mz_executable = {
    .noun = "exefile",
    .size_message = "Exefile has illegal size.",
    .min_length = static_cast<std::int32_t>(exe_head_bytes) + 1,
    .header_step = CheckExeHeader,
};

namespace {

std::uint16_t Uint16At(const unsigned char (&raw)[exe_head_bytes], std::size_t offset)
{
    return static_cast<std::uint16_t>(raw[offset] | raw[offset + 1] << 8);
}

}  // namespace

ExeNecessaryHeader DecodeExeHeader(const unsigned char (&raw)[exe_head_bytes])
{
    return {
        .kennung = Uint16At(raw, 0),
        .datlen_mod512 = Uint16At(raw, 2),
        .datlen_div512 = Uint16At(raw, 4),
        .anz_segchange = Uint16At(raw, 6),
        .headersize_para = Uint16At(raw, 8),
        .min_paras = Uint16At(raw, 10),
        .max_paras = Uint16At(raw, 12),
        .ss_reg = Uint16At(raw, 14),
        .sp_reg = Uint16At(raw, 16),
        .proof_sum = Uint16At(raw, 18),
    };
}

bool CheckExeHeader(std::FILE* srcfile, const char* name, std::int32_t& flen)
{
    unsigned char raw[exe_head_bytes];
    if (std::fread(raw, 1, sizeof raw, srcfile) != sizeof raw) {
        ReadErrorLine(mz_executable.noun, name);
        return false;
    }
    const ExeNecessaryHeader ExeHead = DecodeExeHeader(raw);

    if (ExeHead.kennung != mz_signature) {
        ConsoleLine({"Illegal EXE-identification in exefile <", name, ">."});
        return false;
    }
    // The single-segment test: a file with relocation entries and a
    // non-zero word at offset 18 (the checksum) counts as a program of more
    // than one segment. Build scripts rely on exactly which files pass, so
    // no other word takes part.
    if (ExeHead.anz_segchange != 0 && ExeHead.proof_sum != 0) {
        ConsoleLine({"Error: Exefile <", name, "> includes more than one segment."});
        return false;
    }

    // At most 0xFFFF * 16 = 1,048,560 bytes: no overflow in 32 bits.
    const auto headerlen = static_cast<std::int32_t>(std::uint32_t{ExeHead.headersize_para} * 16);
    // The header length may exceed the file; there is then no image to list.
    if (headerlen > flen) {
        ConsoleLine({"Error: Exefile <", name, "> is shorter than its header."});
        return false;
    }
    if (std::fseek(srcfile, headerlen, SEEK_SET) != 0) {
        ReadErrorLine(mz_executable.noun, name);
        return false;
    }
    flen -= headerlen;
    return true;
}
