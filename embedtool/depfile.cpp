#include "depfile.hpp"

std::string_view DepfileRefusal(std::string_view path, bool output)
{
    for (std::size_t k = 0; k < path.size(); ++k) {
        const auto c = static_cast<unsigned char>(path[k]);
        if (c < 0x20 || c == 0x7F)
            return "holds a control character";
        switch (c) {
        case ':':
#ifdef _WIN32
            // A drive's colon is read as part of the path; any other ends
            // the targets for make.
            if (k == 1 &&
                ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
                break;
#endif
            return "holds ':', which make reads as the end of the targets";
        case ';':
            return "holds ';', which make reads as the start of a recipe";
        case '*':
        case '?':
        case '[':
        case ']':
            return "holds a wildcard character ('*', '?', '[' or ']'), which make expands";
        case '|':
            return "holds '|', which make reads as the start of order-only prerequisites";
        case '%':
            if (output)
                return "holds '%', which makes a target of make a pattern";
            break;
        case '\\':
#ifndef _WIN32
            return "holds a backslash, which make and Ninja read as an escape";
#else
            break;
#endif
        default:
            break;
        }
    }
    return {};
}

void AppendDepfilePath(std::string& rule, std::string_view path)
{
    for (const char c : path) {
        switch (c) {
        case ' ':
        case '#':
            rule += '\\';
            rule += c;
            break;
        case '$':
            rule += "$$";
            break;
#ifdef _WIN32
        case '\\':
            rule += '/';
            break;
#endif
        default:
            rule += c;
        }
    }
}
