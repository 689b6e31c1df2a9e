// IMGDBLST: lists the image of a single-segment MZ executable, the bytes after
// its header, as rows of DB directives.
#include "exeheader.hpp"
#include "run.hpp"

namespace {

constexpr ProgramVariant imgdblst = {
    .usage = "USES: IMGDBLST exefile destfile",
    .input = &mz_executable,
    .notation = &db_notation,
    .closing_line = false,
};

}  // namespace

BINLIST_MAIN(imgdblst)
