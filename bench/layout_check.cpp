// Whether every row layout this processor runs gives the scalar layout's
// listing of a file, byte for byte: lists FILE once in each layout, in the
// notation of this binary, into memory, and compares. Prints a line for
// each layout, and exits with 1 when one differs or a listing fails.
//
// Usage: layout_check_c FILE, layout_check_db FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "listing.hpp"
#include "notation.hpp"
#include "rowlayout.hpp"

namespace {

struct Listed {
    char* text;
    std::size_t length;
    bool ok;
};

Listed List(const char* path, std::int32_t flen, RowLayout layout)
{
    Listed listed = {nullptr, 0, false};
    std::FILE* in = std::fopen(path, "rb");
    std::FILE* out = open_memstream(&listed.text, &listed.length);
    if (in != nullptr && out != nullptr)
        listed.ok =
            built_notation.write(in, out, flen, true, OnlyRowLayout(layout)) == ListStatus::ok;
    if (out != nullptr && std::fclose(out) != 0)
        listed.ok = false;
    if (in != nullptr)
        std::fclose(in);
    return listed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: layout_check FILE\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const long size = std::ftell(f);
    std::fclose(f);
    if (size <= 0 || size > std::numeric_limits<std::int32_t>::max()) {
        std::fprintf(stderr, "%s: no length to list\n", argv[1]);
        return 2;
    }
    const auto flen = static_cast<std::int32_t>(size);

    const Listed scalar = List(argv[1], flen, RowLayout::scalar);
    if (!scalar.ok) {
        std::fputs("layout_check: the scalar listing failed\n", stderr);
        return 1;
    }
    int status = 0;
    for (const RowLayout layout : every_row_layout) {
        if (layout == RowLayout::scalar)
            continue;
        if (!RowLayoutRuns(Byte2HexStr, layout)) {
            std::printf("%s: not run by this processor\n", RowLayoutName(layout));
            continue;
        }
        const Listed listed = List(argv[1], flen, layout);
        if (listed.ok && listed.length == scalar.length &&
            std::memcmp(listed.text, scalar.text, scalar.length) == 0) {
            std::printf("%s: identical to the scalar layout's %zu bytes\n", RowLayoutName(layout),
                        scalar.length);
        } else {
            std::printf("%s: DIFFERS from the scalar layout\n", RowLayoutName(layout));
            status = 1;
        }
        std::free(listed.text);
    }
    std::free(scalar.text);
    return status;
}
