// The one place the benchmarks choose the writers' row layout, for the
// notation of the binary (built_notation): false, and nothing changes,
// where this processor cannot run it.
#pragma once

#include "notation.hpp"
#include "rowlayout.hpp"

[[nodiscard]] inline bool UseRowLayout(RowLayout layout)
{
    return ForceRowLayout(Byte2HexStr, layout);
}
