// The scalar layout by the table of byte texts, the frames of the vector
// layouts worked out from it, and the writers' choice among them.
#include "rowlayout.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// A cell is a byte's text followed by the separator. Cells are copied eight
// bytes at a time and advance the output by cell_text.
constexpr std::size_t cell_text = byte_text_length + byte_separator.size();
constexpr std::size_t cell_copy = 8;
static_assert(cell_text <= cell_copy);

char cell[256][cell_copy];

// Fills the cell table from a notation's Byte2HexStr.
void FillCells(ByteText byte_text)
{
    for (unsigned v = 0; v < 256; ++v) {
        byte_text(static_cast<unsigned char>(v), hexconvstr);
        std::memset(cell[v], 0, cell_copy);
        std::memcpy(cell[v], hexconvstr, byte_text_length);
        std::memcpy(cell[v] + byte_text_length, byte_separator.data(), byte_separator.size());
    }
}

// Lays out the cells of k bytes at out and returns the end of the text,
// less the ", " after the last cell.
char* LayCells(const unsigned char* in, std::size_t k, char* out)
{
    for (std::size_t j = 0; j < k; ++j)
        std::memcpy(out + j * cell_text, cell[in[j]], cell_copy);
    return out + k * cell_text - byte_separator.size();
}

// Lays out one row of k bytes at out and returns the end of its text.
// last_row tells whether the listing ends with it.
char* LayRow(const unsigned char* in, std::size_t k, bool last_row, const RowStyle& style,
             char* out)
{
    std::memcpy(out, style.prefix, prefix_length);
    out = LayCells(in, k, out + prefix_length);
    if (!last_row && style.comma_at_row_end)
        *out++ = row_comma[0];
    *out++ = NEXTLINE[0];
    *out++ = NEXTLINE[1];
    return out;
}

char* LayScalarRows(const unsigned char* in, std::size_t rows, const RowStyle& style, char* out)
{
    for (std::size_t r = 0; r < rows; ++r)
        out = LayRow(in + r * row_bytes, row_bytes, false, style, out);
    return out;
}

// Works out the frames of the vector layouts from the scalar layout of a
// few rows: where the digits of each byte stand, and the fixed text.
void FillRowFrames(const RowStyle& style, RowFrames& f)
{
    // The rows of a wide frame and the one after them.
    constexpr std::size_t zero_rows = wide_rows + 1;
    unsigned char probe[zero_rows * row_bytes] = {};
    // A cell is copied whole, so the text may run two bytes past its end.
    char zero[zero_rows * max_row_text + cell_copy], one[max_row_text + cell_copy];
    f.row_length =
        static_cast<std::size_t>(LayScalarRows(probe, zero_rows, style, zero) - zero) / zero_rows;

    // The digits of byte j are where a row with byte j set differs from a
    // row of zeros.
    std::size_t high[row_bytes], low[row_bytes];
    for (std::size_t j = 0; j < row_bytes; ++j) {
        for (const int value : {0x10, 0x01}) {
            probe[j] = static_cast<unsigned char>(value);
            LayScalarRows(probe, 1, style, one);
            probe[j] = 0;
            std::size_t at = 0;
            while (at + 1 < f.row_length && one[at] == zero[at])
                ++at;
            (value == 0x10 ? high : low)[j] = at;
        }
    }
    f.frame_shift = high[0] % 2;
    f.first_digit = high[0] + f.frame_shift;
    for (unsigned v = 0; v < 16; ++v) {
        probe[0] = static_cast<unsigned char>(v);
        LayScalarRows(probe, 1, style, one);
        f.digits[v] = one[low[0]];
    }
    probe[0] = 0;

    for (std::size_t i = 0; i < frame_bytes; ++i) {
        // The byte before a row is the end of a line: of the row before it,
        // or of the opening text.
        const std::size_t at = i - f.frame_shift;
        f.frame[i] = i < f.frame_shift ? NEXTLINE[1] : zero[at];
        f.from_low[i] = f.from_high[i] = -128;
    }
    for (std::size_t j = 0; j < row_bytes; ++j) {
        for (const std::size_t at : {high[j], low[j]}) {
            const std::size_t i = at + f.frame_shift;
            const auto pick = static_cast<std::int8_t>(2 * (j % 8) + (at == low[j]));
            (j < 8 ? f.from_low : f.from_high)[i] = pick;
            f.frame[i] = 0;
        }
    }

    // A full row without the comma is the shortest.
    static_assert(zero_rows * (max_row_text - row_comma.size()) >= wide_frame_bytes);
    for (std::size_t i = 0; i < wide_frame_bytes; ++i) {
        f.wide_text[i] = zero[i];
        f.wide_from[i] = -128;
    }
    for (std::size_t r = 0; r < wide_rows; ++r) {
        for (std::size_t j = 0; j < row_bytes; ++j) {
            const std::size_t at = r * f.row_length, byte = r * row_bytes + j;
            f.wide_from[at + high[j]] = static_cast<std::int8_t>(byte);
            f.wide_from[at + low[j]] = static_cast<std::int8_t>(64 + byte);
            f.wide_text[at + high[j]] = f.wide_text[at + low[j]] = 0;
        }
    }
}

// Whether lay gives the scalar layout's text, for every byte value in
// every column of a row. The rows are laid in calls of 1, 2, 3 and more
// rows, each from where the one before ended, as the writers call it, so
// that every way a call can end is laid.
bool LaysAsScalar(LayFullRows lay, const RowFrames& f, const RowStyle& style)
{
    constexpr std::size_t rows = 256;
    constexpr std::size_t headroom = 16;
    static unsigned char in[rows * row_bytes + 16];
    static char scalar[rows * max_row_text + cell_copy];
    static char vector[headroom + rows * max_row_text + frame_bytes];
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < row_bytes; ++j)
            in[r * row_bytes + j] = static_cast<unsigned char>(r + 17 * j);
    const auto length = static_cast<std::size_t>(LayScalarRows(in, rows, style, scalar) - scalar);
    vector[headroom - 1] = NEXTLINE[1];
    char* at = vector + headroom;
    for (std::size_t r = 0, k = 1; r < rows; r += k, ++k) {
        k = std::min(k, rows - r);
        char* const end = lay(f, in + r * row_bytes, k, at);
        if (end != at + k * f.row_length)
            return false;
        at = end;
    }
    return at == vector + headroom + length && std::memcmp(scalar, vector + headroom, length) == 0;
}

LayFullRows Usable(const RowLayoutChoice& choice, RowLayout layout, const RowFrames& f,
                   const RowStyle& style)
{
    const LayFullRows lay = choice.vector_layout(layout, f);
    return lay != nullptr && LaysAsScalar(lay, f, style) ? lay : nullptr;
}

// The layout of choice for style, and its vector layout: for a listing of
// choice.least_rows full rows or more, the first of choice's that runs,
// else the scalar one.
void ChooseLayout(const RowLayoutChoice& choice, const RowStyle& style, std::size_t full_rows,
                  RowPlan& plan)
{
    plan.layout = RowLayout::scalar;
    plan.lay = nullptr;
    if (full_rows < choice.least_rows)
        return;
    for (std::size_t i = 0; i < choice.count; ++i) {
        const RowLayout layout = choice.layouts[i];
        if (const LayFullRows lay = Usable(choice, layout, plan.frames, style)) {
            plan.layout = layout;
            plan.lay = lay;
            return;
        }
    }
}

}  // namespace

#ifdef BINLIST_FIXED_ROW_LAYOUT
const RowLayoutChoice fastest_row_layout = OnlyRowLayout(RowLayout::BINLIST_FIXED_ROW_LAYOUT);
#else
const RowLayoutChoice fastest_row_layout = {
    {RowLayout::avx512vbmi, RowLayout::avx2, RowLayout::ssse3, RowLayout::sse2},
    4,
    least_vector_rows,
    VectorLayout,
};
#endif

void PlanRows(ByteText byte_text, const RowStyle& style, std::size_t full_rows,
              const RowLayoutChoice& choice, RowPlan& plan)
{
    FillCells(byte_text);
    plan.style = &style;
    FillRowFrames(style, plan.frames);
    ChooseLayout(choice, style, full_rows, plan);
}

char* LayRows(const RowPlan& plan, const unsigned char* in, std::size_t rows, char* out)
{
    return plan.lay != nullptr ? plan.lay(plan.frames, in, rows, out)
                               : LayScalarRows(in, rows, *plan.style, out);
}

char* LayLastRow(const RowPlan& plan, const unsigned char* in, std::size_t k, char* out)
{
    return LayRow(in, k, true, *plan.style, out);
}

bool RowLayoutRuns(ByteText byte_text, RowLayout layout)
{
    for (const RowStyle* style : {&c_array_rows, &db_rows}) {
        if (CurrentRowLayout(byte_text, *style, 0, OnlyRowLayout(layout)) != layout)
            return false;
    }
    return true;
}

RowLayout CurrentRowLayout(ByteText byte_text, const RowStyle& style, std::size_t full_rows,
                           const RowLayoutChoice& choice)
{
    RowPlan plan;
    PlanRows(byte_text, style, full_rows, choice, plan);
    return plan.layout;
}
