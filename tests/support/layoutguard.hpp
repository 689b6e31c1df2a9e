// Keeps the writers' choice of row layout for the scope it stands in: a
// test that forces layouts leaves the choice as it found it.
#pragma once

#include "rowlayout.hpp"

struct KeptRowLayout {
    RowLayoutChoice saved = CurrentRowLayoutChoice();

    KeptRowLayout() = default;
    KeptRowLayout(const KeptRowLayout&) = delete;
    KeptRowLayout& operator=(const KeptRowLayout&) = delete;
    ~KeptRowLayout() { RestoreRowLayoutChoice(saved); }
};
