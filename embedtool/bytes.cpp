#include "bytes.hpp"

#include <cstring>

void PutBytes(ByteBuf& b, const void* bytes, std::size_t n)
{
    if (b.overflow || n > b.capacity - b.length) {
        b.overflow = true;
        return;
    }
    if (n > 0)
        std::memcpy(b.data + b.length, bytes, n);
    b.length += n;
}

void PutText(ByteBuf& b, std::string_view text)
{
    PutBytes(b, text.data(), text.size());
}

void PutZeros(ByteBuf& b, std::size_t n)
{
    if (b.overflow || n > b.capacity - b.length) {
        b.overflow = true;
        return;
    }
    std::memset(b.data + b.length, 0, n);
    b.length += n;
}

void PutUnsigned(ByteBuf& b, std::uint64_t v, unsigned width)
{
    unsigned char bytes[8];
    for (unsigned k = 0; k < width; ++k) {
        const unsigned shift = 8 * (b.big_endian ? width - 1 - k : k);
        bytes[k] = static_cast<unsigned char>(v >> shift);
    }
    PutBytes(b, bytes, width);
}

void PutU8(ByteBuf& b, std::uint8_t v)
{
    PutUnsigned(b, v, 1);
}

void PutU16(ByteBuf& b, std::uint16_t v)
{
    PutUnsigned(b, v, 2);
}

void PutU32(ByteBuf& b, std::uint32_t v)
{
    PutUnsigned(b, v, 4);
}

void PutU64(ByteBuf& b, std::uint64_t v)
{
    PutUnsigned(b, v, 8);
}

void PadTo(ByteBuf& b, std::uint64_t base, std::uint64_t align)
{
    const std::uint64_t at = base + b.length;
    PutZeros(b, static_cast<std::size_t>(RoundUp(at, align) - at));
}

void PatchU32(ByteBuf& b, std::size_t offset, std::uint32_t v)
{
    if (b.overflow || offset + 4 > b.length)
        return;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned shift = 8 * (b.big_endian ? 3 - k : k);
        b.data[offset + k] = static_cast<unsigned char>(v >> shift);
    }
}

namespace {

std::uint64_t GetN(const unsigned char* p, unsigned width, bool big_endian)
{
    std::uint64_t v = 0;
    for (unsigned k = 0; k < width; ++k) {
        const unsigned shift = 8 * (big_endian ? width - 1 - k : k);
        v |= std::uint64_t{p[k]} << shift;
    }
    return v;
}

}  // namespace

std::uint16_t GetU16(const unsigned char* p, bool big_endian)
{
    return static_cast<std::uint16_t>(GetN(p, 2, big_endian));
}

std::uint32_t GetU32(const unsigned char* p, bool big_endian)
{
    return static_cast<std::uint32_t>(GetN(p, 4, big_endian));
}

std::uint64_t GetU64(const unsigned char* p, bool big_endian)
{
    return GetN(p, 8, big_endian);
}
