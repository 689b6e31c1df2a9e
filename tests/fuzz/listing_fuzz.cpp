// A listing writer on arbitrary bytes, in every row layout this processor
// runs: the text must parse back, with the parser below, to exactly those
// bytes, and be as long as its layout says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture.hpp"
#include "listing.hpp"
#include "notation.hpp"

namespace {

// Reads the text of one listing strictly, from the front.
struct Reader {
    std::string_view text;

    bool Take(std::string_view literal)
    {
        if (text.substr(0, literal.size()) != literal)
            return false;
        text.remove_prefix(literal.size());
        return true;
    }

    int Digit()
    {
        if (text.empty())
            return -1;
        const char c = text.front();
        text.remove_prefix(1);
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // One byte's text: "0x" HH, or "0" HH "h".
    int Byte()
    {
        if (!Take(BINLIST_DB_NOTATION ? "0" : "0x"))
            return -1;
        const int high = Digit();
        const int low = Digit();
        if (high < 0 || low < 0 || (BINLIST_DB_NOTATION && !Take("h")))
            return -1;
        return high * 16 + low;
    }
};

// Parses the rows of a listing into bytes; false on any deviation.
bool ParseRows(Reader& r, std::string& bytes, std::size_t n)
{
    const std::string_view prefix = BINLIST_DB_NOTATION ? "DB " : "   ";
    const std::string_view rowbreak = BINLIST_DB_NOTATION ? "\r\n" : ",\r\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 12 == 0 && !r.Take(prefix))
            return false;
        const int b = r.Byte();
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
        const std::string_view separator = i + 1 == n          ? "\r\n"
                                           : (i + 1) % 12 == 0 ? rowbreak
                                                               : ", ";
        if (!r.Take(separator))
            return false;
    }
    return true;
}

std::string Listing(const std::uint8_t* data, std::size_t size, bool closing_line, RowLayout layout)
{
    // A stream on an empty buffer cannot be opened; it is never read then.
    static std::uint8_t none;
    std::FILE* in =
        fmemopen(size != 0 ? const_cast<std::uint8_t*>(data) : &none, size != 0 ? size : 1, "rb");
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (in == nullptr || out == nullptr)
        std::abort();
    const auto flen = static_cast<std::int32_t>(size);
    const ListStatus status =
        built_notation.write(in, out, flen, closing_line, OnlyRowLayout(layout));
    std::fclose(in);
    std::fclose(out);
    if (status != ListStatus::ok)
        Broken("listing failed");
    std::string listing(text, length);
    std::free(text);
    return listing;
}

void Check(const std::uint8_t* data, std::size_t size, bool closing_line, RowLayout layout)
{
    const std::string listing = Listing(data, size, closing_line, layout);
    Reader r{listing};
    std::string bytes;
    const std::size_t rows = (size + 11) / 12;
    std::size_t length = 6 * size + 3 * rows;
    bool parsed;
    if (BINLIST_DB_NOTATION) {
        parsed = ParseRows(r, bytes, size) && (!closing_line || r.Take("\r\n"));
        length += closing_line ? 2 : 0;
    } else {
        const std::string count = std::to_string(size);
        parsed = r.Take("unsigned char xxxxxx[" + count + "] =\r\n{\r\n") &&
                 ParseRows(r, bytes, size) && r.Take("};\r\n");
        length =
            size == 0 ? 33 + count.size() : 36 + count.size() + 6 * size + 4 * ((size - 1) / 12);
    }
    if (!parsed || !r.text.empty())
        Broken("listing does not parse");
    if (bytes != std::string_view(reinterpret_cast<const char*>(data), size))
        Broken("bytes differ");
    if (listing.size() != length)
        Broken("length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    // Every row layout this processor runs.
    for (const RowLayout layout : every_row_layout) {
        if (!RowLayoutRuns(Byte2HexStr, layout))
            continue;
        Check(data, size, true, layout);
        if (BINLIST_DB_NOTATION)
            Check(data, size, false, layout);
    }
    return 0;
}
