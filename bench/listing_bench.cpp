// Throughput of the listing writer of this binary's notation: input from a
// file in memory, output to a stream that discards everything.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "listing.hpp"
#include "notation.hpp"

namespace {

void BM_Listing(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto layout = static_cast<RowLayout>(state.range(1));
    if (!RowLayoutRuns(Byte2HexStr, layout)) {
        state.SkipWithError("this processor cannot run the layout");
        return;
    }
    std::vector<unsigned char> input(static_cast<std::size_t>(n));
    std::mt19937 random(12);
    for (unsigned char& b : input)
        b = static_cast<unsigned char>(random());
    // A stream on a file in memory reads as a stream on a cached file does.
    const int fd = memfd_create("input", 0);
    std::FILE* in = fd < 0 ? nullptr : fdopen(fd, "w+b");
    std::FILE* out = std::fopen("/dev/null", "wb");
    if (in == nullptr || out == nullptr ||
        std::fwrite(input.data(), 1, input.size(), in) != input.size()) {
        state.SkipWithError("cannot set up the streams");
        return;
    }
    for (auto _ : state) {
        std::rewind(in);
        const ListStatus status = built_notation.write(in, out, n, true, OnlyRowLayout(layout));
        if (status != ListStatus::ok) {
            state.SkipWithError("listing failed");
            break;
        }
    }
    std::fclose(in);
    std::fclose(out);
    state.SetBytesProcessed(state.iterations() * n);
    state.SetLabel(RowLayoutName(layout));
}

// Arguments: the input size, and the row layout (scalar, SSE2, SSSE3, AVX2,
// AVX-512 VBMI).
BENCHMARK(BM_Listing)
    ->Name(BINLIST_DB_NOTATION ? "WriteAsmListing" : "WriteCListing")
    ->ArgsProduct({{4096, 1 << 20, 16 << 20}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
