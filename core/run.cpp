#include "run.hpp"

#include <cstdio>

#include "arguments.hpp"
#include "console.hpp"
#include "filequery.hpp"
#include "listing.hpp"
#include "output.hpp"
#include "signals.hpp"
#include "version.hpp"

int ReportOutput(OutputStatus status, const InputKind& input, FileName src, FileName dest)
{
    switch (status) {
    case OutputStatus::written:
        return status_ready;
    case OutputStatus::same_file:
        ConsoleLine({"Error: Destfile <", dest.shown, "> is the same file as ", input.noun, " <",
                     src.shown, ">."});
        break;
    case OutputStatus::standard_output:
        ConsoleLine({"Error: Destfile <", dest.shown, "> is the same file as standard output."});
        break;
    case OutputStatus::not_opened:
        ConsoleLine({"Error while opening or creating destfile <", dest.shown, ">."});
        break;
    case OutputStatus::read_failed:
        ReadErrorLine(input.noun, src.shown);
        break;
    case OutputStatus::write_failed:
        ConsoleLine({"Error while writing destfile <", dest.shown, ">."});
        break;
    }
    return status_failed;
}

std::FILE* OpenCheckedInput(const InputKind& input, const FileQuestions& files, FileName src)
{
    std::FILE* const srcfile = files.open_input(src.path);
    if (srcfile == nullptr)
        ConsoleLine({"Error while opening ", input.noun, " <", src.shown, ">."});
    return srcfile;
}

bool CheckInput(const InputKind& input, const FileQuestions& files, std::FILE* srcfile,
                const char* shown, std::int32_t& flen)
{
    flen = files.file_length(srcfile);
    if (flen < input.min_length) {
        ConsoleLine({input.size_message});
        return false;
    }
    return input.header_step == nullptr || input.header_step(srcfile, shown, flen);
}

bool CheckOutputName(const InputKind& input, const FileQuestions& files, std::FILE* srcfile,
                     FileName src, FileName dest)
{
    // Writing the output would destroy the input, or mix the listing with
    // the console lines. That is decided on the opened files (WriteOutput);
    // asked here by name first, it is told before the output is opened,
    // and also where the output cannot be opened for writing at all (an
    // input that may only be read, named as its own output).
    OutputStatus refused = OutputStatus::written;
    if (files.is_same_file(srcfile, dest.path))
        refused = OutputStatus::same_file;
    else if (files.is_standard_output(dest.path))
        refused = OutputStatus::standard_output;
    return ReportOutput(refused, input, src, dest) == status_ready;
}

namespace {

// Everything between opening the input and closing it: the checks on the
// input, then the output is created, written and closed. Each failure
// writes its one message line and returns.
int ConvertInput(const ProgramVariant& program, const FileQuestions& files, std::FILE* srcfile,
                 FileName src, FileName dest)
{
    std::int32_t flen = 0;
    if (!CheckInput(*program.input, files, srcfile, src.shown, flen))
        return status_failed;
    if (!CheckOutputName(*program.input, files, srcfile, src, dest))
        return status_failed;
    return ListToOutput(program, srcfile, src, dest, flen);
}

}  // namespace

int ListToOutput(const ProgramVariant& program, std::FILE* srcfile, FileName src, FileName dest,
                 std::int32_t flen)
{
    auto list = [&](std::FILE* destfile) {
        return program.notation->write(srcfile, destfile, flen, program.closing_line,
                                       fastest_row_layout);
    };
    const std::uint64_t bytes = program.notation->length(flen, program.closing_line);
    return ReportOutput(WriteOutput(host_output_steps, dest.path, srcfile, bytes, list),
                        *program.input, src, dest);
}

int ConvertRun(const ProgramVariant& program, const FileQuestions& files, int nargs, char** argc,
               const PathChar* const* paths)
{
    SetRunSignals();
    ConsoleLine({banner});
    if (nargs != 3) {
        ConsoleLine({program.usage});
        return status_usage;
    }
    const FileName src = {argc[1], paths[1]};
    const FileName dest = {argc[2], paths[2]};

    std::FILE* const srcfile = OpenCheckedInput(*program.input, files, src);
    if (srcfile == nullptr)
        return status_failed;
    const int status = ConvertInput(program, files, srcfile, src, dest);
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
    return ConvertRun(program, host_file_questions, shown, argv, argc);
}
#endif
