// The vector layouts of x86-64: SSE2 (every x86-64 processor), SSSE3,
// AVX2 and AVX-512 VBMI, the last three chosen only where the processor
// has them. Each turns the nibbles of a row into digits, then puts the
// digit pairs into the frame's fixed text.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "rowlayout.hpp"

namespace {

// --- SSE2: digits by compare-and-add. Byte j's digit pair stands at
// first_digit + 6j, so five 16-byte stores from the first digit on hold a
// row: pairs 0 to 2 in words 0, 3 and 6 of the first, 3 to 5 in words 1,
// 4 and 7 of the second, 6 and 7 in words 2 and 5, 8 to 10 in words 0, 3
// and 6, and 11 in word 1 of the last. The last store runs on over the
// next row's prefix, so only a call's first row needs a store of its own
// for that. Each store's pairs come out of one dword shuffle of the pairs.

// The pairs of dwords A and B of pairs as the words a0 a1 a0 a1 b0 b1 b0 b1:
// a0, a1 and b0 in words 0, 3 and 6; a1, b0 and b1 in words 1, 4 and 7;
// a0 and b1 in words 2 and 5.
template <int A, int B>
inline __m128i Spread(__m128i pairs)
{
    return _mm_shuffle_epi32(pairs, _MM_SHUFFLE(B, B, A, A));
}

// A digit's offset from '0'.
inline __m128i Sse2Digits(__m128i nibbles)
{
    return _mm_add_epi8(nibbles, _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)),
                                               _mm_set1_epi8('A' - '0' - 10)));
}

char* LaySSE2(const RowFrames& f, const unsigned char* in, std::size_t rows, char* out)
{
    const __m128i mask = _mm_set1_epi8(0x0F);
    // The words of each store that take pairs.
    const __m128i words[5] = {
        _mm_set_epi16(0, -1, 0, 0, -1, 0, 0, -1), _mm_set_epi16(-1, 0, 0, -1, 0, 0, -1, 0),
        _mm_set_epi16(0, 0, -1, 0, 0, -1, 0, 0),  _mm_set_epi16(0, -1, 0, 0, -1, 0, 0, -1),
        _mm_set_epi16(0, 0, 0, 0, 0, 0, -1, 0),
    };
    // The fixed text of each store, with '0' where its digits go: the
    // digits are added to it.
    __m128i fixed[5];
    for (int k = 0; k < 5; ++k) {
        fixed[k] = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.frame + f.first_digit + 16 * k)),
            _mm_and_si128(words[k], _mm_set1_epi8('0')));
    }
    // The frame's numbers as locals: the stores through char* may alias f.
    const std::size_t row_length = f.row_length, first_digit = f.first_digit;
    char* frame = out - f.frame_shift;
    if (rows > 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(f.frame)));
    for (std::size_t r = 0; r < rows; ++r, in += row_bytes, frame += row_length) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i hi = Sse2Digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), mask));
        const __m128i lo = Sse2Digits(_mm_and_si128(bytes, mask));
        const __m128i low = _mm_unpacklo_epi8(hi, lo);   // pairs of bytes 0 to 7
        const __m128i high = _mm_unpackhi_epi8(hi, lo);  // pairs of bytes 8 to 15
        const __m128i pairs[5] = {Spread<0, 1>(low), Spread<1, 2>(low), Spread<3, 3>(low),
                                  Spread<0, 1>(high), Spread<1, 1>(high)};
        char* const digit = frame + first_digit;
        for (int k = 0; k < 5; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(digit + 16 * k),
                             _mm_add_epi8(fixed[k], _mm_and_si128(pairs[k], words[k])));
        }
    }
    return out + rows * f.row_length;
}

// --- SSSE3: digits by table lookup, every chunk by two shuffles.

__attribute__((target("ssse3"))) char* LaySSSE3(const RowFrames& f, const unsigned char* in,
                                                std::size_t rows, char* out)
{
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.digits));
    __m128i fixed[5], from_low[5], from_high[5];
    for (int k = 0; k < 5; ++k) {
        fixed[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(f.frame + 16 * k));
        from_low[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(f.from_low + 16 * k));
        from_high[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(f.from_high + 16 * k));
    }
    const std::size_t row_length = f.row_length;  // the stores may alias f
    char* frame = out - f.frame_shift;
    for (std::size_t r = 0; r < rows; ++r, in += row_bytes, frame += row_length) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), mask));
        const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, mask));
        const __m128i low = _mm_unpacklo_epi8(hi, lo);
        const __m128i high = _mm_unpackhi_epi8(hi, lo);
        // Chunks 0 to 2 take digits of bytes 0 to 7 only, chunk 4 of bytes 8
        // to 11 only (SplitAtChunk3).
        __m128i text[5];
        for (int k = 0; k < 3; ++k)
            text[k] = _mm_or_si128(fixed[k], _mm_shuffle_epi8(low, from_low[k]));
        text[3] = _mm_or_si128(fixed[3], _mm_or_si128(_mm_shuffle_epi8(low, from_low[3]),
                                                      _mm_shuffle_epi8(high, from_high[3])));
        text[4] = _mm_or_si128(fixed[4], _mm_shuffle_epi8(high, from_high[4]));
        for (int k = 0; k < 5; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + 16 * k), text[k]);
    }
    return out + rows * f.row_length;
}

// --- AVX2: the SSSE3 way for two rows at once, one in each 128-bit lane.

__attribute__((target("avx2"))) char* LayAVX2(const RowFrames& f, const unsigned char* in,
                                              std::size_t rows, char* out)
{
    const __m256i mask = _mm256_set1_epi8(0x0F);
    const __m256i digits =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.digits)));
    __m256i fixed[5], from_low[5], from_high[5];
    for (int k = 0; k < 5; ++k) {
        fixed[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(f.frame + 16 * k)));
        from_low[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(f.from_low + 16 * k)));
        from_high[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(f.from_high + 16 * k)));
    }
    const std::size_t row_length = f.row_length;  // the stores may alias f
    char* frame = out - f.frame_shift;
    std::size_t r = 0;
    for (; r + 2 <= rows; r += 2, in += 24, frame += 2 * row_length) {
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + row_bytes)), 1);
        const __m256i hi =
            _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), mask));
        const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(bytes, mask));
        const __m256i low = _mm256_unpacklo_epi8(hi, lo);
        const __m256i high = _mm256_unpackhi_epi8(hi, lo);
        __m256i text[5];
        for (int k = 0; k < 3; ++k)
            text[k] = _mm256_or_si256(fixed[k], _mm256_shuffle_epi8(low, from_low[k]));
        text[3] =
            _mm256_or_si256(fixed[3], _mm256_or_si256(_mm256_shuffle_epi8(low, from_low[3]),
                                                      _mm256_shuffle_epi8(high, from_high[3])));
        text[4] = _mm256_or_si256(fixed[4], _mm256_shuffle_epi8(high, from_high[4]));
        // The first row's frame runs into the second row's place: it goes
        // first.
        for (int k = 0; k < 5; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + 16 * k),
                             _mm256_castsi256_si128(text[k]));
        }
        for (int k = 0; k < 5; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + row_length + 16 * k),
                             _mm256_extracti128_si256(text[k], 1));
        }
    }
    if (r < rows)
        LaySSSE3(f, in, 1, frame + f.frame_shift);
    return out + rows * f.row_length;
}

// --- AVX-512 VBMI: wide_rows rows a step. The digits of the step's 48
// bytes are looked up at once, the high ones in one register and the low
// ones in another; each 64-byte piece of the wide frame then takes its
// digits from the two with one two-source byte permute, and its fixed text
// where it takes none. The fixed text stands in the permute's index
// register (its places that take a digit hold the digit's index), and the
// permute's write mask keeps it.

constexpr int wide_pieces = wide_frame_bytes / 64;
static_assert(wide_pieces * 64 == wide_frame_bytes);

// The mask of the first n (up to 64) bytes of a register.
inline __mmask64 FirstBytes(std::size_t n)
{
    return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// The digits of the first count bytes at in, high and low, and of zeros
// for the rest of the 64; nothing is read past the count.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void WideDigits(
    const unsigned char* in, std::size_t count, __m512i digits, __m512i& high, __m512i& low)
{
    const __m512i mask = _mm512_set1_epi8(0x0F);
    const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(count), in);
    high = _mm512_shuffle_epi8(digits, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), mask));
    low = _mm512_shuffle_epi8(digits, _mm512_and_si512(bytes, mask));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) char* LayAVX512VBMI(const RowFrames& f,
                                                                           const unsigned char* in,
                                                                           std::size_t rows,
                                                                           char* out)
{
    // In every lane (the masked form: GCC warns of the plain one's
    // undefined start).
    const __m512i digits = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.digits)));
    __m512i pick[wide_pieces];
    __mmask64 takes[wide_pieces];
    for (int k = 0; k < wide_pieces; ++k) {
        const __m512i from = _mm512_loadu_si512(f.wide_from + 64 * k);
        takes[k] = ~_mm512_movepi8_mask(from);
        pick[k] = _mm512_mask_blend_epi8(takes[k], _mm512_loadu_si512(f.wide_text + 64 * k), from);
    }
    const std::size_t row_length = f.row_length;  // the stores may alias f
    std::size_t r = 0;
    __m512i high, low;
    for (; r + wide_rows <= rows; r += wide_rows, in += wide_rows * row_bytes) {
        WideDigits(in, wide_rows * row_bytes, digits, high, low);
        for (int k = 0; k < wide_pieces; ++k)
            _mm512_storeu_si512(out + 64 * k,
                                _mm512_mask2_permutex2var_epi8(high, pick[k], takes[k], low));
        out += wide_rows * row_length;
    }
    // The last rows, fewer than a step: their text and nothing past it.
    if (r < rows) {
        std::size_t left = (rows - r) * row_length;
        WideDigits(in, (rows - r) * row_bytes, digits, high, low);
        for (int k = 0; left > 0; ++k) {
            const std::size_t n = left < 64 ? left : 64;
            _mm512_mask_storeu_epi8(out, FirstBytes(n),
                                    _mm512_mask2_permutex2var_epi8(high, pick[k], takes[k], low));
            out += n;
            left -= n;
        }
    }
    return out;
}

// Whether the digits of bytes 0 to 7 all stand before offset 64 of the
// frame and those of bytes 8 to 11 all from offset 48 on, so that only
// chunk 3 needs both.
bool SplitAtChunk3(const RowFrames& f)
{
    for (std::size_t i = 0; i < frame_bytes; ++i) {
        if ((i >= 64 && f.from_low[i] >= 0) || (i < 48 && f.from_high[i] >= 0))
            return false;
    }
    return true;
}

bool DigitsAreAscii(const RowFrames& f)
{
    return std::memcmp(f.digits, "0123456789ABCDEF", 16) == 0;
}

}  // namespace

LayFullRows VectorLayout(RowLayout layout, const RowFrames& f)
{
    switch (layout) {
    case RowLayout::scalar:
        return nullptr;
    case RowLayout::sse2:
        // The digits are computed, not looked up, and the stores read the
        // fixed text 80 bytes from the first digit.
        return DigitsAreAscii(f) && f.first_digit + 80 <= frame_bytes ? LaySSE2 : nullptr;
    case RowLayout::ssse3:
        return __builtin_cpu_supports("ssse3") && SplitAtChunk3(f) ? LaySSSE3 : nullptr;
    case RowLayout::avx2:
        return __builtin_cpu_supports("avx2") && SplitAtChunk3(f) ? LayAVX2 : nullptr;
    case RowLayout::avx512vbmi:
        // A step's stores reach past its last row's frame by no more than
        // a frame.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vbmi") &&
                       wide_frame_bytes - (wide_rows - 1) * f.row_length + f.frame_shift <=
                           frame_bytes
                   ? LayAVX512VBMI
                   : nullptr;
    }
    return nullptr;
}
