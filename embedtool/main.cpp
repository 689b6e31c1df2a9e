// The entry point of binlist-embed.
#include "tool.hpp"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return EmbedRunWide(argc, argv);
}
#else
int main(int argc, char** argv)
{
    return EmbedRun(argc, argv, argv);
}
#endif
