// The make-style dependency file: every output a run makes, and every
// file it reads, in one rule that GNU make and Ninja read alike.
#pragma once

#include <string>
#include <string_view>

// Why path cannot be written in a dependency file as it is (a character
// neither make nor Ninja reads back as the same path), or empty. output:
// the path is a target of the rule.
[[nodiscard]] std::string_view DepfileRefusal(std::string_view path, bool output);

// Appends path, escaped, to the rule's text. The path has passed
// DepfileRefusal.
void AppendDepfilePath(std::string& rule, std::string_view path);
