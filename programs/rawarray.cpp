// RAWARRAY: lists the bytes of any non-empty file as a C array.
#include "run.hpp"

namespace {

constexpr ProgramVariant rawarray = {
    .usage = "USES: RAWARRAY sourcefile destfile",
    .input = &plain_file,
    .closing_line = false,
};

}  // namespace

BINLIST_MAIN(rawarray)
