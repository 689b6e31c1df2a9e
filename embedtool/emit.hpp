// The outputs of a run, each written through the output guard
// (WriteOutput) and only where its content changes: an output that
// already holds exactly what would be written is left as it is, with its
// time, so that a build that compares times or contents sees nothing to
// do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "run.hpp"
#include "target.hpp"

// Writes text to dest. input is a file the run reads, which the guard
// tells apart from the output. The exit status, after the message of a
// failure.
[[nodiscard]] int EmitText(FileName dest, std::string_view text, std::FILE* input,
                           const InputKind& kind, FileName src);

// Writes the object plan makes of the plan.data_length bytes of input
// from data_start on. The exit status, after the message of a failure.
[[nodiscard]] int EmitObject(FileName dest, const ObjectPlan& plan, std::FILE* input,
                             long data_start, const InputKind& kind, FileName src);
