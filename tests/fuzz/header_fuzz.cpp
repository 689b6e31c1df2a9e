// The header step on arbitrary files longer than 20 bytes, through a real
// stream: the result, the console line, the position and the count must be
// what the header words say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "capture.hpp"
#include "exeheader.hpp"

namespace {

unsigned Word(const std::uint8_t* data, std::size_t offset)
{
    return data[offset] | static_cast<unsigned>(data[offset + 1]) << 8;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CaptureConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The run calls the header step only for files longer than 20 bytes.
    if (size <= exe_head_bytes || size > std::numeric_limits<std::int32_t>::max())
        return 0;
    ClearConsole();
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr)
        std::abort();
    auto flen = static_cast<std::int32_t>(size);
    const bool passed = CheckExeHeader(in, "in.exe", flen);

    const std::size_t header_length = Word(data, 8) * std::size_t{16};
    std::string expected;
    if (Word(data, 0) != 0x5A4D)
        expected = "Illegal EXE-identification in exefile <in.exe>.\n";
    else if (Word(data, 6) != 0 && Word(data, 18) != 0)
        expected = "Error: Exefile <in.exe> includes more than one segment.\n";
    else if (header_length > size)
        expected = "Error: Exefile <in.exe> is shorter than its header.\n";

    if (passed != expected.empty())
        Broken("result");
    if (Console() != expected)
        Broken("console line");
    if (passed) {
        if (std::ftell(in) != static_cast<long>(header_length))
            Broken("position after the header");
        if (flen != static_cast<std::int32_t>(size - header_length))
            Broken("image extent");
        const int next = std::fgetc(in);
        if (next != (header_length < size ? data[header_length] : EOF))
            Broken("first byte of the image");
    } else if (flen != static_cast<std::int32_t>(size)) {
        Broken("count changed on failure");
    }
    std::fclose(in);
    return 0;
}
