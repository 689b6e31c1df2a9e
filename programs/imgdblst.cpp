// IMGDBLST: lists the image of a single-segment MZ executable, the bytes after
// its header, as rows of DB directives.
#include "exeheader.hpp"
#include "run.hpp"

namespace {

constexpr ProgramVariant imgdblst = {
    .usage = "USES: IMGDBLST exefile destfile",
    .inputword = "exefile",
    .sizemessage = "Exefile has illegal size.",
    .minsize = EXEHEADBYTES,
    .headerstep = CheckExeHeader,
    .format = ListingFormat::dblist,
    .closingline = false,
};

}  // namespace

int main(int nargs, char** argc)
{
    return ConvertRun(imgdblst, nargs, argc);
}
