/*
 * Defines the record for input that needs no header step.
 */
#include "inputkind.hpp"

// An unknown length, -1, falls below min_length just as 0 does.
const InputKind plain_file = {
    .noun = "sourcefile",
    .size_message = "Sourcefile has illegal size.",
    .min_length = 1,
    .header_step = nullptr,
};
