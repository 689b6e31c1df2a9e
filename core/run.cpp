#include "run.hpp"

#include <cstdio>

#include "arguments.hpp"
#include "console.hpp"
#include "filequery.hpp"
#include "listing.hpp"
#include "output.hpp"
#include "signals.hpp"
#include "version.hpp"

const InputKind plain_file = {
    .noun = "sourcefile",
    .size_message = "Sourcefile has illegal size.",
    .min_length = 1,
    .header_step = nullptr,
};

namespace {

void SameFileLine(const InputKind& input, FileName src, FileName dest)
{
    ConsoleLine({"Error: Destfile <", dest.shown, "> is the same file as ", input.noun, " <",
                 src.shown, ">."});
}

void StandardOutputLine(FileName dest)
{
    ConsoleLine({"Error: Destfile <", dest.shown, "> is the same file as standard output."});
}

// Everything between opening the input and closing it: the checks on the
// input, then the output is created, written and closed. Each failure
// writes its one message line and returns.
int ConvertInput(const ProgramVariant& program, std::FILE* srcfile, FileName src, FileName dest)
{
    const InputKind& input = *program.input;
    std::int32_t flen = FileLength(srcfile);
    if (flen < input.min_length) {
        ConsoleLine({input.size_message});
        return status_failed;
    }
    if (input.header_step != nullptr && !input.header_step(srcfile, src.shown, flen))
        return status_failed;

    // Writing the output would destroy the input, or mix the listing with
    // the console lines. Asked here by name for the early message; whether
    // the output is the input is decided again on the opened file.
    if (IsSameFile(srcfile, dest.path)) {
        SameFileLine(input, src, dest);
        return status_failed;
    }
    if (IsStandardOutput(dest.path)) {
        StandardOutputLine(dest);
        return status_failed;
    }
    return ListToOutput(program, srcfile, src, dest, flen);
}

}  // namespace

int ListToOutput(const ProgramVariant& program, std::FILE* srcfile, FileName src, FileName dest,
                 std::int32_t flen)
{
    ListStatus listed = ListStatus::ok;
    auto list = [&](std::FILE* destfile) {
        listed = program.notation->write(srcfile, destfile, flen, program.closing_line);
        return listed == ListStatus::ok;
    };
    switch (WriteOutput(dest.path, srcfile, program.notation->length(flen, program.closing_line),
                        list)) {
    case OutputStatus::written:
        return status_ready;
    case OutputStatus::same_file:
        SameFileLine(*program.input, src, dest);
        return status_failed;
    case OutputStatus::standard_output:
        StandardOutputLine(dest);
        return status_failed;
    case OutputStatus::not_created:
        ConsoleLine({"Error while opening or creating destfile <", dest.shown, ">."});
        return status_failed;
    case OutputStatus::fill_failed:
        if (listed == ListStatus::read_failed) {
            ReadErrorLine(program.input->noun, src.shown);
            return status_failed;
        }
        break;
    case OutputStatus::write_failed:
        break;
    }
    ConsoleLine({"Error while writing destfile <", dest.shown, ">."});
    return status_failed;
}

int ConvertRun(const ProgramVariant& program, int nargs, char** argc, const PathChar* const* paths)
{
    SetRunSignals();
    ConsoleLine({banner});
    if (nargs != 3) {
        ConsoleLine({program.usage});
        return status_usage;
    }
    const FileName src = {argc[1], paths[1]};
    const FileName dest = {argc[2], paths[2]};

    std::FILE* const srcfile = OpenInput(src.path);
    if (srcfile == nullptr) {
        ConsoleLine({"Error while opening ", program.input->noun, " <", src.shown, ">."});
        return status_failed;
    }
    const int status = ConvertInput(program, srcfile, src, dest);
    std::fclose(srcfile);
    if (status == status_ready)
        ConsoleLine({"Ready!!!"});
    return status;
}

#ifdef _WIN32
int ConvertRunWide(const ProgramVariant& program, int nargs, wchar_t** argc)
{
    SetRunSignals();
    int shown = 0;
    char** const argv = ShownArguments(nargs, argc, shown);
    return ConvertRun(program, shown, argv, argc);
}
#endif
