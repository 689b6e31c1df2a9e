// RAWARRAY: lists the bytes of any non-empty file as a C array.
#include "run.hpp"

namespace {

constexpr ProgramVariant rawarray = {
    .usage = "USES: RAWARRAY sourcefile destfile",
    .input = &plain_file,
    .notation = &c_notation,
    .closing_line = false,
};

}  // namespace

BINLIST_MAIN(rawarray)
