// RAWDBLST: lists the bytes of any non-empty file as rows of DB directives.
#include "run.hpp"

namespace {

constexpr ProgramVariant rawdblst = {
    .usage = "USES: RAWDBLST sourcefile destfile",
    .input = &plain_file,
    .notation = &db_notation,
    .closing_line = true,
};

}  // namespace

BINLIST_MAIN(rawdblst)
