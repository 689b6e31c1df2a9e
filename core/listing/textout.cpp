#include "textout.hpp"

const char NEXTLINE[3] = {'\r', '\n', '\0'};

char hexconvstr[5];

void fputstr(std::FILE* f, const char* str)
{
    for (const char* p = str; *p != '\0'; ++p)
        std::putc(*p, f);
}
