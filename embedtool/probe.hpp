// The probe: the small C source that the consumer's compiler compiles
// with the flags of the objects an asset goes into, and the reading of an
// object of the build (that probe, or any other) into the Target the
// writers need. Nothing of the target comes from a table of targets: the
// probe's headers, sections and symbols give it, and its data gives the
// width and alignment of unsigned long.
#pragma once

#include <cstdio>
#include <string_view>

#include "target.hpp"

// The probe's source, which --print-probe-source prints.
extern const std::string_view probe_source;

// Reads the object open as f (shown as name in messages) into target.
// false, after one message line, when it is no object binlist-embed can
// match: not ELF, COFF or Mach-O, an LTO object (bitcode, or GCC's, which
// holds no machine code), an object with no symbol, or one that cannot
// be read.
[[nodiscard]] bool ReadProbe(std::FILE* f, const char* name, Target& target);
