// The layouts of the rows that fill a listing: every row of row_bytes
// bytes but the listing's last. A row's text is fixed but for its digits, so a
// vector layout builds it in a frame of frame_bytes: a template of all the fixed
// text, with the digits of each byte put in their places. The frame holds the
// longest row (76 bytes) and the byte before it, and the layouts' stores,
// which reach up to 80 bytes from the first digit on. The frame begins
// frame_shift bytes before the row (so that every digit pair stands at an
// even offset) and may run past the row's end into the next row's place,
// which the next row rewrites.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing.hpp"

constexpr std::size_t frame_bytes = 96;

// What every layout is built from, worked out from the scalar layout and
// so from Byte2HexStr (FillRowFrames).
struct RowFrames {
    std::size_t row_length;               // bytes of text of one row
    std::size_t frame_shift;              // the frame begins this far before the row
    std::size_t first_digit;              // frame offset of byte 0's high digit
    char digits[16];                      // the digit of each nibble value
    alignas(16) char frame[frame_bytes];  // the fixed text, zero where digits go
    // Where each frame byte takes its digit from: the 16 digits of bytes 0
    // to 7, or the 8 of bytes 8 to 11 (high digit first); -128 for none.
    alignas(16) std::int8_t from_low[frame_bytes];
    alignas(16) std::int8_t from_high[frame_bytes];
};

// Lays out rows full rows of the row_bytes * rows bytes at in (which may be read
// 4 bytes past their end) at out, returning the end of their text. Writes
// up to frame_shift bytes before out and up to frame_bytes from the last
// row's frame.
using LayFullRows = char* (*)(const RowFrames& frames, const unsigned char* in, std::size_t rows,
                              char* out);

// The vector layouts of this host, nullptr where it has none or the
// processor cannot run it.
[[nodiscard]] LayFullRows VectorLayout(RowLayout layout, const RowFrames& frames);
