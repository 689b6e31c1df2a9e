// Bytes of an object file as they are built and read: a buffer of fixed
// size that a writer fills in the target's byte order, and the reading of
// numbers stored in either order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A buffer being filled. A write past capacity sets overflow and writes
// nothing more; the writer checks overflow once, at the end.
struct ByteBuf {
    unsigned char* data;
    std::size_t capacity;
    std::size_t length;
    bool big_endian;
    bool overflow;
};

void PutBytes(ByteBuf& b, const void* bytes, std::size_t n);
void PutText(ByteBuf& b, std::string_view text);
void PutZeros(ByteBuf& b, std::size_t n);
void PutU8(ByteBuf& b, std::uint8_t v);
void PutU16(ByteBuf& b, std::uint16_t v);
void PutU32(ByteBuf& b, std::uint32_t v);
void PutU64(ByteBuf& b, std::uint64_t v);
// An unsigned number of width bytes (1, 2, 4 or 8).
void PutUnsigned(ByteBuf& b, std::uint64_t v, unsigned width);
// Pads with zeros until base + length is a multiple of align (a power of
// two): base is where the buffer's first byte stands in the file.
void PadTo(ByteBuf& b, std::uint64_t base, std::uint64_t align);
// Overwrites 4 bytes at offset, in the buffer's byte order.
void PatchU32(ByteBuf& b, std::size_t offset, std::uint32_t v);

// Numbers read from bytes stored in the given order.
[[nodiscard]] std::uint16_t GetU16(const unsigned char* p, bool big_endian);
[[nodiscard]] std::uint32_t GetU32(const unsigned char* p, bool big_endian);
[[nodiscard]] std::uint64_t GetU64(const unsigned char* p, bool big_endian);

// a rounded up to a multiple of align, a power of two.
[[nodiscard]] constexpr std::uint64_t RoundUp(std::uint64_t a, std::uint64_t align)
{
    return (a + align - 1) & ~(align - 1);
}

// The exponent of a power of two.
[[nodiscard]] constexpr unsigned Log2(std::uint64_t power)
{
    unsigned n = 0;
    while (power > 1) {
        power >>= 1;
        ++n;
    }
    return n;
}
