// For the end-to-end table: changes which file a name names, as fast as
// it can, to race a program that decides about a file by its name.
//   racer LINK TARGET SECONDS  makes LINK a hard link to TARGET and
//                              removes it again, over and over, for at
//                              most SECONDS seconds and 50 million rounds
#include <unistd.h>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    for (long round = 0; round < 50'000'000; ++round) {
        if (round % 1024 == 0 && std::chrono::steady_clock::now() > deadline)
            break;
        if (link(argv[2], argv[1]) == 0)
            unlink(argv[1]);
    }
    return 0;
}
