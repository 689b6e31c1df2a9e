// RAWARRAY: lists the bytes of any non-empty file as a C array.
#include "run.hpp"

namespace {

constexpr ProgramVariant rawarray = {
    .usage = "USES: RAWARRAY sourcefile destfile",
    .inputword = "sourcefile",
    .sizemessage = "Sourcefile has illegal size.",
    .minsize = 0,
    .headerstep = nullptr,
    .format = ListingFormat::carray,
    .closingline = false,
};

}  // namespace

int main(int nargs, char** argc)
{
    return ConvertRun(rawarray, nargs, argc);
}
