// Checks that the embedded arrays hold the bytes of the files they were
// made from: the whole data file, and the MZ program after its header.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "binlist/greeting.h"
#include "binlist/hello_image.h"

namespace {

std::string Bytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Same(const char* what, const unsigned char* array, unsigned long size,
          const std::string& expected)
{
    const bool same = size == expected.size() &&
                      std::string(reinterpret_cast<const char*>(array), size) == expected;
    std::printf("%s: %lu bytes, %s\n", what, size, same ? "as in the file" : "DIFFERENT");
    return same;
}

}  // namespace

int main()
{
    const std::string exe = Bytes(HELLO_FILE);
    // The header is the word at offset 8 times 16 bytes long.
    const std::size_t header =
        exe.size() < 10
            ? exe.size()
            : 16 * (static_cast<unsigned char>(exe[8]) | static_cast<unsigned char>(exe[9]) << 8);
    // Both are checked and shown, whatever the first one says.
    const bool greeting_same = Same("greeting", greeting, greeting_size, Bytes(GREETING_FILE));
    const bool image_same = Same("hello_image", hello_image, hello_image_size, exe.substr(header));
    return greeting_same && image_same ? 0 : 1;
}
