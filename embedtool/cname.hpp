// The C names of the arrays: identifiers that neither C nor C++ reserves.
#pragma once

#include <string_view>

// Why symbol cannot name an array, as the end of a message ("is not a C
// identifier"), or empty when it can.
[[nodiscard]] std::string_view SymbolRefusal(std::string_view symbol);
