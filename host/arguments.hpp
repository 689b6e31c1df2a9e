// The program's arguments as the host hands them over, where they are not
// the bytes the run shows: arguments_win32.cpp.
#pragma once

#ifdef _WIN32
// Windows hands them over in UTF-16 (wmain): the same arguments in UTF-8,
// as the messages show them, in static storage, with a null pointer after
// the last. shown is how many there are: all of argc's, but where one
// cannot be converted, those before it.
[[nodiscard]] char** ShownArguments(int nargs, wchar_t** argc, int& shown);
#endif
