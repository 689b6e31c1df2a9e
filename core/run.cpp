#include "run.hpp"

#include <cstdio>
#include <limits>
#include <sys/stat.h>

#include "listing.hpp"

namespace {

constexpr std::string_view BANNER =
    "binlist 1.0 - binary file to C array and DB listing converter";

// The type and mode bits of the open file; 0 when they cannot be told.
mode_t FileMode(std::FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? st.st_mode : 0;
}

// Whether path names the file already open as f: a hard link, a symbolic
// link or another spelling of the same path all count.
bool IsSameFile(std::FILE* f, const char* path)
{
    struct stat open, named;
    return fstat(fileno(f), &open) == 0 && stat(path, &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The failure ending before the output exists: the message (if the failing
// step has not written its own), then the input is closed.
int FailEnding(std::FILE* srcfile, std::initializer_list<std::string_view> message)
{
    if (message.size() != 0)
        ConsoleLine(message);
    std::fclose(srcfile);
    return EXIT_ERROR;
}

ListStatus WriteListing(const ProgramVariant& v, std::FILE* srcfile, std::FILE* destfile,
                        std::int32_t flen)
{
    if (v.format == ListingFormat::carray)
        return WriteCListing(srcfile, destfile, flen);
    return WriteAsmListing(srcfile, destfile, flen, v.closingline);
}

}  // namespace

void ConsoleLine(std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ReadErrorLine(std::string_view inputword, const char* name)
{
    ConsoleLine({"Error while reading ", inputword, " <", name, ">."});
}

std::int32_t FileLength(std::FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 ||
        st.st_size > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(st.st_size);
}

int ListAndClose(const ProgramVariant& v, std::FILE* srcfile, const char* srcname,
                 std::FILE* destfile, const char* destname, bool removable, std::int32_t flen)
{
    ListStatus status = WriteListing(v, srcfile, destfile, flen);
    if (status == ListStatus::ok && std::fflush(destfile) != 0)
        status = ListStatus::writefailed;
    if (std::fclose(destfile) != 0 && status == ListStatus::ok)
        status = ListStatus::writefailed;

    if (status != ListStatus::ok) {
        if (status == ListStatus::readfailed)
            ReadErrorLine(v.inputword, srcname);
        else
            ConsoleLine({"Error while writing destfile <", destname, ">."});
        // An incomplete listing must not be taken for a good one; a device
        // given as the output is left alone.
        if (removable)
            std::remove(destname);
        std::fclose(srcfile);
        return EXIT_ERROR;
    }

    std::fclose(srcfile);
    ConsoleLine({"Ready!!!"});
    return EXIT_READY;
}

int ConvertRun(const ProgramVariant& v, int nargs, char** argc)
{
    ConsoleLine({BANNER});
    if (nargs != 3) {
        ConsoleLine({v.usage});
        return EXIT_USAGE;
    }
    const char* const srcname = argc[1];
    const char* const destname = argc[2];

    // A directory opens for reading here, but no byte of it can be read.
    std::FILE* const srcfile = std::fopen(srcname, "rb");
    if (srcfile == nullptr || S_ISDIR(FileMode(srcfile))) {
        ConsoleLine({"Error while opening ", v.inputword, " <", srcname, ">."});
        if (srcfile != nullptr)
            std::fclose(srcfile);
        return EXIT_ERROR;
    }

    std::int32_t flen = FileLength(srcfile);
    if (flen <= v.minsize)
        return FailEnding(srcfile, {v.sizemessage});
    if (v.headerstep != nullptr && !v.headerstep(srcfile, srcname, flen))
        return FailEnding(srcfile, {});

    // Opening the output would cut the input to nothing.
    if (IsSameFile(srcfile, destname))
        return FailEnding(srcfile, {"Error: Destfile <", destname, "> is the same file as ",
                                    v.inputword, " <", srcname, ">."});

    std::FILE* const destfile = std::fopen(destname, "w+b");
    if (destfile == nullptr)
        return FailEnding(srcfile,
                          {"Error while opening or creating destfile <", destname, ">."});
    return ListAndClose(v, srcfile, srcname, destfile, destname, S_ISREG(FileMode(destfile)), flen);
}
