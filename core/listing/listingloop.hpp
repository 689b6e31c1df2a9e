// The writers' read-and-write loop, apart from how the rows are laid out:
// input blocks in, whole output blocks out, the opening text joined to the
// first and the closing text to the last. The writers (listing.cpp) run it
// with the rows laid out by the layout that runs; the benchmark's floor
// (bench/same_io.cpp) runs the same loop with nothing laid, to measure
// what the listing's reads and writes cost without its text.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "listing.hpp"
#include "rowlayout.hpp"

namespace listing_loop {

constexpr std::size_t block_bytes = listing_block_bytes;
constexpr std::size_t write_bytes = listing_write_bytes;
static_assert(block_bytes % row_bytes == 0, "a row never straddles two blocks");
// The longest closing text: the C array's "};" and a line end.
constexpr std::size_t max_closing = 2 + line_end_length;
// Room before the output for a frame that begins before its row.
constexpr std::size_t headroom = 16;

// The buffers of one loop: the input block, with room for a vector load
// of its last row, which reads 4 bytes past it; the output, with room
// before it (headroom), one block, and room past it for the rows laid
// beyond a block, the last row, the closing text and the run of the last
// frame.
struct Space {
    alignas(64) unsigned char in[block_bytes + 16];
    alignas(64) char out[headroom + write_bytes + max_row_text + max_closing + frame_bytes + 16];
};

// Reads n bytes from srcfile into buf; a read interrupted by a signal is
// repeated for the rest. false when the input ends first or a read fails.
inline bool ReadFully(std::FILE* srcfile, unsigned char* buf, std::size_t n)
{
    std::size_t got = 0;
    for (;;) {
        errno = 0;
        got += std::fread(buf + got, 1, n - got, srcfile);
        if (got == n)
            return true;
        if (!std::ferror(srcfile) || errno != EINTR)
            return false;
        std::clearerr(srcfile);
    }
}

// Hands n bytes at buf to destfile: a write that stops short with no
// error given goes on where it stopped, and one that a signal interrupted
// is repeated for the rest. false when a write fails: an error given, or
// nothing written and no reason.
inline bool WriteFully(std::FILE* destfile, const char* buf, std::size_t n)
{
    std::size_t done = 0;
    for (;;) {
        errno = 0;
        const std::size_t wrote = std::fwrite(buf + done, 1, n - done, destfile);
        done += wrote;
        if (done == n)
            return true;
        if (errno != EINTR && (errno != 0 || wrote == 0))
            return false;
        std::clearerr(destfile);
    }
}

// Writes the first block of fill bytes of text at outbuf and carries the
// rest, less than a row and a frame, to the start of outbuf.
inline bool WriteBlock(std::FILE* destfile, char* outbuf, std::size_t& fill)
{
    if (!WriteFully(destfile, outbuf, write_bytes))
        return false;
    fill -= write_bytes;
    std::memcpy(outbuf, outbuf + write_bytes, fill);
    return true;
}

// Reads count bytes from srcfile and writes opening, their rows and
// closing to destfile, in blocks of write_bytes, opening in the first and
// closing in the last. The rows are laid by layer:
//   layer.row_length             the text of a full row, in bytes
//   layer.Full(in, rows, out)    lays rows full rows that more rows follow
//                                at out and returns the end of their text
//   layer.Last(in, k, out)       lays the listing's last row, of k bytes
//                                (1 to row_bytes), and returns its end
template <typename Layer>
ListStatus ListBlocks(const Layer& layer, Space& space, std::FILE* srcfile, std::FILE* destfile,
                      std::size_t count, std::string_view opening, std::string_view closing)
{
    char* const outbuf = space.out + headroom;
    // left counts down, so no count up to the largest value can wrap.
    std::size_t left = count;
    std::size_t fill = opening.size();
    std::memcpy(outbuf, opening.data(), fill);
    while (left > 0) {
        const std::size_t n = std::min(left, block_bytes);
        if (!ReadFully(srcfile, space.in, n))
            return ListStatus::read_failed;
        left -= n;
        // Every row but the listing's last is a full row that more rows
        // follow; the last, full or not, is laid apart.
        const std::size_t last = left == 0 ? (n % row_bytes != 0 ? n % row_bytes : row_bytes) : 0;
        std::size_t rows = (n - last) / row_bytes;
        const unsigned char* in = space.in;
        while (rows > 0) {
            // Rows up to the first that reaches past the block.
            const std::size_t room = (write_bytes - fill + layer.row_length - 1) / layer.row_length;
            const std::size_t r = std::min(rows, room);
            fill = static_cast<std::size_t>(layer.Full(in, r, outbuf + fill) - outbuf);
            in += r * row_bytes;
            rows -= r;
            if (fill >= write_bytes && !WriteBlock(destfile, outbuf, fill))
                return ListStatus::write_failed;
        }
        if (last != 0)
            fill = static_cast<std::size_t>(layer.Last(in, last, outbuf + fill) - outbuf);
    }
    std::memcpy(outbuf + fill, closing.data(), closing.size());
    fill += closing.size();
    if (fill > write_bytes && !WriteBlock(destfile, outbuf, fill))
        return ListStatus::write_failed;
    return WriteFully(destfile, outbuf, fill) ? ListStatus::ok : ListStatus::write_failed;
}

}  // namespace listing_loop
