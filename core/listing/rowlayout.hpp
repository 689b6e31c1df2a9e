// The rows of both listing formats as text, and the choice of how they are
// laid out. A row lists row_bytes input bytes (the listing's last row up to
// that many): its prefix, each byte's text from a notation's Byte2HexStr,
// byte_separator between two texts, where the style has it row_comma when
// more rows follow, and NEXTLINE.
//
// Every row that more rows follow is laid by the layout this processor
// runs fastest: by the table of byte texts (every host, and always for the
// listing's last row), or by one of the vector layouts of x86-64. A vector
// layout builds a row in a frame of frame_bytes: a template of all the
// fixed text, with the digits of each byte put in their places. The frame
// holds the longest row (76 bytes) and the byte before it, and the
// layouts' stores, which reach up to 80 bytes from the first digit on.
// The frame begins frame_shift bytes before the row (so that every digit
// pair stands at an even offset) and may run past the row's end into the
// next row's place, which the next row rewrites. The widest layout builds
// wide_rows rows at once in a wide frame, which begins with the first of
// them. The frames are worked out from the table, and each vector layout
// is checked against the table, for every byte value in every column,
// before it is used (rowlayout.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textout.hpp"

// The input bytes of every row but a listing's last, in both formats.
constexpr std::size_t row_bytes = 12;

// A notation's Byte2HexStr: writes the four-character hex text of zahl and
// a NUL into hexstr. The rows take the text of every byte from it; a
// program brings its one notation with it (notation.hpp).
using ByteText = void (*)(unsigned char zahl, char* hexstr);

// The fixed texts of a row, defined once: the layouts lay them, and the
// listing's length formulas are built from them.
constexpr std::size_t byte_text_length = sizeof hexconvstr - 1;
constexpr std::string_view byte_separator = ", ";
constexpr std::string_view row_comma = ",";
constexpr std::size_t line_end_length = sizeof NEXTLINE - 1;
constexpr std::size_t prefix_length = 3;

struct RowStyle {
    char prefix[prefix_length + 1];  // written before the first byte of each row
    bool comma_at_row_end;           // a row that more rows follow ends with row_comma
};

// The rows of the C array and the DB rows.
constexpr RowStyle c_array_rows = {"   ", true};
constexpr RowStyle db_rows = {"DB ", false};

// The longest row: its prefix, its byte texts and separators, the comma
// and the line end.
constexpr std::size_t max_row_text = prefix_length + row_bytes * byte_text_length +
                                     (row_bytes - 1) * byte_separator.size() + row_comma.size() +
                                     line_end_length;
static_assert(max_row_text == 76);

constexpr std::size_t frame_bytes = 96;
static_assert(max_row_text + 1 <= frame_bytes, "a frame holds a row and the byte before it");

// The wide frame: wide_rows rows at once, from the first byte of the
// first row, and the start of the row after them, which the next step
// rewrites. Its digits come from the wide_rows * row_bytes input bytes of
// one 64-byte load.
constexpr std::size_t wide_rows = 4;
constexpr std::size_t wide_frame_bytes = 320;
static_assert(wide_rows * max_row_text <= wide_frame_bytes);
static_assert(wide_rows * row_bytes <= 64);

// How the rows that more rows follow are laid out.
enum class RowLayout { scalar, sse2, ssse3, avx2, avx512vbmi };

// Every layout, and its name (as a benchmark's label or a test's name).
constexpr RowLayout every_row_layout[] = {RowLayout::scalar, RowLayout::sse2, RowLayout::ssse3,
                                          RowLayout::avx2, RowLayout::avx512vbmi};
[[nodiscard]] constexpr const char* RowLayoutName(RowLayout layout)
{
    switch (layout) {
    case RowLayout::scalar:
        return "scalar";
    case RowLayout::sse2:
        return "sse2";
    case RowLayout::ssse3:
        return "ssse3";
    case RowLayout::avx2:
        return "avx2";
    case RowLayout::avx512vbmi:
        return "avx512vbmi";
    }
    return "?";
}

// What every vector layout is built from, worked out from the scalar
// layout and so from Byte2HexStr.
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
    // The wide frame: its fixed text, zero where digits go, and where each
    // byte takes its digit from: the high digit of input byte i of the
    // step at i, its low digit at 64 + i; -128 for none.
    alignas(16) char wide_text[wide_frame_bytes];
    alignas(16) std::int8_t wide_from[wide_frame_bytes];
};

// Lays out rows full rows of the row_bytes * rows bytes at in (which may
// be read 4 bytes past their end) at out, returning the end of their text.
// Writes up to frame_shift bytes before out and up to frame_bytes from the
// last row's frame.
using LayFullRows = char* (*)(const RowFrames& frames, const unsigned char* in, std::size_t rows,
                              char* out);

// The vector layouts of this host, nullptr where it has none or the
// processor cannot run it (rowlayout_x86.cpp, rowlayout_portable.cpp).
[[nodiscard]] LayFullRows VectorLayout(RowLayout layout, const RowFrames& frames);

// How the writers choose the layout of the rows that more rows follow:
// the first of layouts, in their order, whose vector code this processor
// runs (vector_layout) and which lays every byte value in every column as
// the table does (checked at start); else, and for a listing of fewer
// than least_rows such rows, where the check would cost more than it
// saves, the table.
struct RowLayoutChoice {
    RowLayout layouts[4];
    std::size_t count;
    std::size_t least_rows;
    LayFullRows (*vector_layout)(RowLayout layout, const RowFrames& frames);
};

// A listing with fewer full rows than this that more rows follow lays
// them by the table, unless a layout is asked for: checking a vector
// layout at start lays more rows than it would save.
constexpr std::size_t least_vector_rows = 512;

// The programs' choice: the fastest layout this processor runs, for a
// listing long enough to pay for its check; in a build for measurements
// (BINLIST_FIXED_ROW_LAYOUT) the one that build names, for every listing.
extern const RowLayoutChoice fastest_row_layout;

// The choice of layout alone, for every listing, where this processor
// runs it, and else the table (a test's or a benchmark's).
[[nodiscard]] constexpr RowLayoutChoice OnlyRowLayout(RowLayout layout)
{
    return {{layout}, 1, 0, VectorLayout};
}

// The rows of one style in one notation, ready to be laid.
struct RowPlan {
    const RowStyle* style;
    RowLayout layout;  // the layout that runs
    LayFullRows lay;   // its vector layout; nullptr for the scalar one
    RowFrames frames;
};

// Fills the table of byte texts from byte_text and plans the rows of
// style, for a listing of full_rows rows that more rows follow, in the
// layout choice gives.
void PlanRows(ByteText byte_text, const RowStyle& style, std::size_t full_rows,
              const RowLayoutChoice& choice, RowPlan& plan);

// Lays out rows full rows that more rows follow, of the bytes at in (which
// may be read 4 bytes past their end), at out; returns the end of their
// text. Writes up to frame_shift bytes before out, the end of the line
// before, as it stands there, and up to frame_bytes past the end.
[[nodiscard]] char* LayRows(const RowPlan& plan, const unsigned char* in, std::size_t rows,
                            char* out);

// Lays out the listing's last row, of k bytes (1 to row_bytes), at out;
// returns the end of its text. Writes up to 2 bytes past the end.
[[nodiscard]] char* LayLastRow(const RowPlan& plan, const unsigned char* in, std::size_t k,
                               char* out);

// Whether this processor runs layout for the notation of byte_text in both
// styles, its check at start passed. The scalar layout always runs.
[[nodiscard]] bool RowLayoutRuns(ByteText byte_text, RowLayout layout);

// The layout that choice gives the rows of style in the notation of
// byte_text, in a listing of full_rows rows that more rows follow.
[[nodiscard]] RowLayout CurrentRowLayout(ByteText byte_text, const RowStyle& style,
                                         std::size_t full_rows = least_vector_rows,
                                         const RowLayoutChoice& choice = fastest_row_layout);
