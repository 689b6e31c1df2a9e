// The header step of the programs that list the image of a DOS MZ
// executable: check the first 20 bytes of its header, skip the header and
// turn the file length into the number of image bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "inputkind.hpp"

// The first 20 bytes of an MZ header: ten little-endian 16-bit words.
struct ExeNecessaryHeader {
    std::uint16_t kennung;          //  0 signature, "M" then "Z": the word 0x5A4D
    std::uint16_t datlen_mod512;    //  2 bytes used in the last 512-byte page
    std::uint16_t datlen_div512;    //  4 512-byte pages, header included
    std::uint16_t anz_segchange;    //  6 number of relocation entries
    std::uint16_t headersize_para;  //  8 header size in 16-byte paragraphs
    std::uint16_t min_paras;        // 10 extra paragraphs needed
    std::uint16_t max_paras;        // 12 extra paragraphs wanted
    std::uint16_t ss_reg;           // 14 initial stack segment
    std::uint16_t sp_reg;           // 16 initial stack pointer
    std::uint16_t proof_sum;        // 18 checksum
};

constexpr std::size_t exe_head_bytes = 20;
static_assert(sizeof(ExeNecessaryHeader) == exe_head_bytes);

constexpr std::uint16_t mz_signature = 0x5A4D;

// Decodes the 20 header bytes as stored, whatever the host's byte order.
[[nodiscard]] ExeNecessaryHeader DecodeExeHeader(const unsigned char (&raw)[exe_head_bytes]);

// Reads the header from srcfile, at position 0, and checks it.
// On success srcfile stands on the first byte after the header and flen,
// the length of the file on entry, holds the number of bytes after it. On
// failure one message line naming the file has been written.
[[nodiscard]] bool CheckExeHeader(std::FILE* srcfile, const char* name, std::int32_t& flen);

// A single-segment MZ executable, longer than its 20 header bytes, of
// which the image after the header is listed.
extern const InputKind mz_executable;
