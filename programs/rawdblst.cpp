// RAWDBLST: lists the bytes of any non-empty file as rows of DB directives.
#include "run.hpp"

namespace {

constexpr ProgramVariant rawdblst = {
    .usage = "USES: RAWDBLST sourcefile destfile",
    .inputword = "sourcefile",
    .sizemessage = "Sourcefile has illegal size.",
    .minsize = 0,
    .headerstep = nullptr,
    .format = ListingFormat::dblist,
    .closingline = true,
};

}  // namespace

int main(int nargs, char** argc)
{
    return ConvertRun(rawdblst, nargs, argc);
}
