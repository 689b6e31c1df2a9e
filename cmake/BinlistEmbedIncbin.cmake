# The text of the .incbin route, which the run script writes at build
# time and the configure check of the route compiles.
include_guard(GLOBAL)

# _binlist_embed_incbin(<var> <symbol> <file> <skip> <length> <digest> <text>
#                       <align> <section> <visibility_c> <visibility_cxx>
#                       <export>): sets <var> to C text that places <length>
# bytes of <file> from byte <skip> as the global array <symbol>, with a 0
# after them where <text> is true. The label carries the C compiler's
# prefix (an underscore on Mach-O and on 32-bit Windows); the section is a
# read-only one of the object format's where <section> is empty. <digest>,
# the SHA-256 of the file's bytes, stands in the assembler text, so that
# a cache that hashes the text and never reads the file (ccache) sees a
# new text when the file changes. With <export>, the array is exported
# from a shared library: default visibility on ELF, an export directive
# on COFF (the name quoted, as GNU ld reads a bare "data" as a keyword).
function(_binlist_embed_incbin var symbol file skip length digest text align section vis_c vis_cxx
         export)
  # A string of the assembler in a string of C.
  string(REPLACE "\\" "\\\\\\\\" path "${file}")
  string(REPLACE "\"" "\\\\\\\"" path "${path}")
  # "??" would begin a trigraph where the C standard mode reads them
  # (-std=c99, -std=c11 without GNU extensions): "a??-b" would name "a~b".
  string(REPLACE "?" "\\?" path "${path}")
  set(pad "")
  if(text)
    set(pad "__asm__(\"\\t.byte 0\\n\");\n")
  endif()
  if(align STREQUAL "")
    set(align 1)
  endif()
  if(section STREQUAL "")
    set(elf ".rodata.${symbol},\\\"a\\\"")
    set(coff ".rdata,\\\"dr\\\"")
    set(macho "__TEXT,__const")
  else()
    set(elf "${section},\\\"a\\\"")
    set(coff "${section},\\\"dr\\\"")
    set(macho "${section}")
  endif()
  set(hide_c "")
  if(export)
    set(vis_c "")
    set(vis_cxx "")
  endif()
  if(vis_c MATCHES "^(hidden|internal|protected)$")
    set(hide_c "\\t.${vis_c} \" BINLIST_EMBED_LABEL \"\\n")
  endif()
  set(hide_cxx "")
  if(vis_cxx MATCHES "^(hidden|internal|protected)$")
    set(hide_cxx "\\t.${vis_cxx} \" BINLIST_EMBED_LABEL \"\\n")
  endif()
  set(exported "")
  if(export)
    set(exported "#if defined(_WIN32) || defined(__CYGWIN__)
__asm__(\"\\t.section .drectve\\n\\t.ascii \\\" -export:\\\\\\\"${symbol}\\\\\\\",data\\\"\\n\\t.text\\n\");
#endif
")
  endif()
  set(${var} "/* ${length} bytes, placed by the assembler. */
#ifndef __USER_LABEL_PREFIX__
#error \"binlist_embed: the compiler gives no __USER_LABEL_PREFIX__ for .incbin\"
#endif
#define BINLIST_EMBED_STR2(x) #x
#define BINLIST_EMBED_STR(x) BINLIST_EMBED_STR2(x)
#define BINLIST_EMBED_LABEL BINLIST_EMBED_STR(__USER_LABEL_PREFIX__) \"${symbol}\"
#if defined(_WIN32) || defined(__CYGWIN__)
/* COFF: GNU as keeps no stack of sections there; nothing but the size
   follows in this file, which the compiler puts in a section it names. */
#define BINLIST_EMBED_ENTER \"\\t.section \"
#define BINLIST_EMBED_LEAVE \"\\t.text\\n\"
#else
#define BINLIST_EMBED_ENTER \"\\t.pushsection \"
#define BINLIST_EMBED_LEAVE \"\\t.popsection\\n\"
#endif
#if defined(__ELF__)
#define BINLIST_EMBED_SECTION \"${elf}\"
#define BINLIST_EMBED_TYPE \"\\t.type \" BINLIST_EMBED_LABEL \", \\\"object\\\"\\n\"
#define BINLIST_EMBED_SIZE \"\\t.size \" BINLIST_EMBED_LABEL \", . - \" BINLIST_EMBED_LABEL \"\\n\"
#if defined(__cplusplus)
#define BINLIST_EMBED_VISIBILITY \"${hide_cxx}\"
#else
#define BINLIST_EMBED_VISIBILITY \"${hide_c}\"
#endif
#elif defined(_WIN32) || defined(__CYGWIN__) || defined(__APPLE__)
#if defined(__APPLE__)
#define BINLIST_EMBED_SECTION \"${macho}\"
#else
#define BINLIST_EMBED_SECTION \"${coff}\"
#endif
#define BINLIST_EMBED_TYPE \"\"
#define BINLIST_EMBED_SIZE \"\"
#define BINLIST_EMBED_VISIBILITY \"\"
#else
#error \"binlist_embed: no section of this object format is known for .incbin\"
#endif
__asm__(BINLIST_EMBED_ENTER BINLIST_EMBED_SECTION \"\\n\");
__asm__(\"\\t.balign ${align}\\n\");
__asm__(\"\\t.globl \" BINLIST_EMBED_LABEL \"\\n\");
__asm__(BINLIST_EMBED_VISIBILITY);
__asm__(BINLIST_EMBED_TYPE);
__asm__(BINLIST_EMBED_LABEL \":\\n\");
__asm__(\"\\t.incbin \\\"${path}\\\", ${skip}, ${length}\\n\");
${pad}__asm__(BINLIST_EMBED_SIZE);
__asm__(BINLIST_EMBED_LEAVE);
__asm__(\"\\t/* the bytes' SHA-256: ${digest} */\\n\");
${exported}#undef BINLIST_EMBED_LEAVE
#undef BINLIST_EMBED_ENTER
#undef BINLIST_EMBED_VISIBILITY
#undef BINLIST_EMBED_SIZE
#undef BINLIST_EMBED_TYPE
#undef BINLIST_EMBED_SECTION
#undef BINLIST_EMBED_LABEL
#undef BINLIST_EMBED_STR
#undef BINLIST_EMBED_STR2
" PARENT_SCOPE)
endfunction()
