// IMGARRAY: lists the image of a single-segment MZ executable, the bytes after
// its header, as a C array.
#include "exeheader.hpp"
#include "run.hpp"

namespace {

constexpr ProgramVariant imgarray = {
    .usage = "USES: IMGARRAY exefile destfile",
    .input = &mz_executable,
    .notation = &c_notation,
    .closing_line = false,
};

}  // namespace

BINLIST_MAIN(imgarray)
