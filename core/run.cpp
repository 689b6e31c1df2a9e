#include "run.hpp"

#include <cstdio>

#include "console.hpp"
#include "listing.hpp"

const InputKind plain_file = {
    .word = "sourcefile",
    .size_message = "Sourcefile has illegal size.",
    .min_length = 1,
    .header_step = nullptr,
};

namespace {

constexpr std::string_view banner = "binlist 1.0 - binary file to C array and DB listing converter";

// Everything between opening the input and closing it: the checks on the
// input, then the output is created, written and closed. Each failure
// writes its one message line and returns.
int ConvertInput(const ProgramVariant& program, std::FILE* srcfile, const char* srcname,
                 const char* destname)
{
    const InputKind& input = *program.input;
    std::int32_t flen = FileLength(srcfile);
    if (flen < input.min_length) {
        ConsoleLine({input.size_message});
        return status_failed;
    }
    if (input.header_step != nullptr && !input.header_step(srcfile, srcname, flen))
        return status_failed;

    // Opening the output would cut the input to nothing, or mix the
    // listing with the console lines.
    if (IsSameFile(srcfile, destname)) {
        ConsoleLine({"Error: Destfile <", destname, "> is the same file as ", input.word, " <",
                     srcname, ">."});
        return status_failed;
    }
    if (IsStandardOutput(destname)) {
        ConsoleLine({"Error: Destfile <", destname, "> is the same file as standard output."});
        return status_failed;
    }
    // One record for the run: the interruption guard points at it while the
    // output is open.
    static OutputFile dest;
    if (!OpenOutput(destname, dest)) {
        ConsoleLine({"Error while opening or creating destfile <", destname, ">."});
        return status_failed;
    }
    return ListAndCloseOutput(program, srcfile, srcname, dest, flen);
}

}  // namespace

int ListAndCloseOutput(const ProgramVariant& program, std::FILE* srcfile, const char* srcname,
                       const OutputFile& dest, std::int32_t flen)
{
    // The listing's length is known: a disk that cannot hold it fails
    // here, before its first byte, not minutes into the writing.
    ListStatus status = ListStatus::write_failed;
    if (ReserveOutput(dest, ListingLength(flen, program.closing_line)))
        status = WriteListing(srcfile, dest.stream, flen, program.closing_line);
    // The close writes out what the stream still holds, and fails if that
    // write fails.
    if (std::fclose(dest.stream) != 0 && status == ListStatus::ok)
        status = ListStatus::write_failed;
    // An incomplete listing must not be taken for a good one. It goes
    // before the message, whose write may fail too.
    FinishOutput(dest, status == ListStatus::ok);

    switch (status) {
    case ListStatus::ok:
        return status_ready;
    case ListStatus::read_failed:
        ReadErrorLine(program.input->word, srcname);
        break;
    case ListStatus::write_failed:
        ConsoleLine({"Error while writing destfile <", dest.name, ">."});
        break;
    }
    return status_failed;
}

int ConvertRun(const ProgramVariant& program, int nargs, char** argc)
{
    IgnoreWriteSignals();
    ConsoleLine({banner});
    if (nargs != 3) {
        ConsoleLine({program.usage});
        return status_usage;
    }
    const char* const srcname = argc[1];
    const char* const destname = argc[2];

    std::FILE* const srcfile = OpenInput(srcname);
    if (srcfile == nullptr) {
        ConsoleLine({"Error while opening ", program.input->word, " <", srcname, ">."});
        return status_failed;
    }
    const int status = ConvertInput(program, srcfile, srcname, destname);
    std::fclose(srcfile);
    if (status == status_ready)
        ConsoleLine({"Ready!!!"});
    return status;
}
