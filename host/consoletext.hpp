// The text of console lines as the host writes it to standard output, or
// for the build tool to the error stream:
// consoletext_posix.cpp or consoletext_win32.cpp. console.hpp makes the
// lines of it.
#pragma once

#include <string_view>

// Writes text as part of a console line on standard output.
void ConsoleText(std::string_view text);

// Ends the console line, then flushes. On a Windows console, console text
// goes through the wide-character interface, so that a name reads as it
// was typed whatever the console's code page; to a pipe or a file it is
// UTF-8, written as it is (a line feed in a name stays one), and lines
// end in CR LF there.
void EndConsoleLine();

// The same for the error stream.
void ErrorText(std::string_view text);
void EndErrorLine();
