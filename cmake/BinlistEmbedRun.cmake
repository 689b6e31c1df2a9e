# Runs one binlist program for binlist_embed, quiet when it succeeds, and
# writes the header that declares the array with its length:
#   cmake -DPROGRAM=<program> -DINPUT=<file> -DINCLUDE=<directory> -DNAME=<name>
#         -DSYMBOL=<c_identifier> [-DROUTE=incbin] [-DIMAGE=TRUE] [-DTEXT=TRUE]
#         [-DATTRIBUTES=<text>] [-DSIZE_ATTRIBUTES=<text>] [-DINCLUDES=<header>...]
#         [-DALIGN=<bytes>] [-DSECTION=<name>] [-DVISIBILITY_C=<preset>]
#         [-DVISIBILITY_CXX=<preset>] -P BinlistEmbedRun.cmake
# It writes <directory>/binlist/<name>.inc, which the generated source
# includes, and <directory>/binlist/<name>.h; the header is written only
# when it changes, so that what includes it is compiled again only when
# the length changes, and the .inc is written last, on every run, so that
# it is never older than the header.
#
# The listing route (the default) keeps the program's listing as the
# .inc. With ROUTE incbin the listing, which no compiler reads, goes to a
# file of its own and is removed once its length is read; the .inc is then
# a top-level __asm__ whose .incbin places the bytes the program listed:
# the whole file (on a POSIX host the listing of a file that is not an
# image goes to /dev/null, and its length is the file's), or for an image
# the last <length> bytes of the file, the program's own count. ALIGN, SECTION and TEXT place them as the
# listing route's definition does, and the symbol gets the visibility
# that the target's VISIBILITY_PRESET of its language gives.
#
# With TEXT, the array is one element longer than the file, and that
# element is 0: in the listing route, the listing's length is made one
# more, its rows copied a block at a time. ATTRIBUTES go in front of the
# array's declaration, SIZE_ATTRIBUTES in front of the size's; the headers
# of INCLUDES are included first.
# When the program fails, its console lines and exit status stop the build.
# An empty array is refused: standard C does not allow one. RAWARRAY
# refuses an empty file itself, so only an image can be empty here.
#
# Included by BinlistEmbed.cmake with BINLIST_EMBED_RUN_FUNCTIONS set, it
# only defines _binlist_embed_incbin, which the configure check of the
# route compiles.
cmake_minimum_required(VERSION 3.25)

# _binlist_embed_incbin(<var> <symbol> <file> <skip> <length> <text> <align>
#                       <section> <visibility_c> <visibility_cxx>): sets <var>
# to C text that places <length> bytes of <file> from byte <skip> as the
# global array <symbol>, with a 0 after them where <text> is true. The
# label carries the C compiler's prefix (an underscore on Mach-O and on
# 32-bit Windows); the section is a read-only one of the object format's
# where <section> is empty.
function(_binlist_embed_incbin var symbol file skip length text align section vis_c vis_cxx)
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
  if(vis_c MATCHES "^(hidden|internal|protected)$")
    set(hide_c "\\t.${vis_c} \" BINLIST_EMBED_LABEL \"\\n")
  endif()
  set(hide_cxx "")
  if(vis_cxx MATCHES "^(hidden|internal|protected)$")
    set(hide_cxx "\\t.${vis_cxx} \" BINLIST_EMBED_LABEL \"\\n")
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
#undef BINLIST_EMBED_LEAVE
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

if(BINLIST_EMBED_RUN_FUNCTIONS)
  return()
endif()

set(listing "${INCLUDE}/binlist/${NAME}.inc")
set(header "${INCLUDE}/binlist/${NAME}.h")
# The path goes into C comments, which "*/" would end and in which "/*"
# is warned of.
string(REPLACE "/*" "/\\*" shown "${INPUT}")
string(REPLACE "*/" "*\\/" shown "${shown}")
file(MAKE_DIRECTORY "${INCLUDE}/binlist")
set(made "${listing}")
if(ROUTE STREQUAL "incbin")
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
               controls)
  if(INPUT MATCHES "[${controls}]")
    message(FATAL_ERROR "binlist_embed: the path of ${INPUT} holds a control character, "
                        "which the assembler's .incbin cannot be given")
  endif()
  set(made "${INCLUDE}/binlist/${NAME}.listing")
  if(NOT IMAGE AND CMAKE_HOST_UNIX)
    # RAWARRAY lists the whole file or fails: the listing is not needed
    # for its length.
    set(made /dev/null)
  endif()
endif()
execute_process(COMMAND "${PROGRAM}" "${INPUT}" "${made}"
                OUTPUT_VARIABLE console ERROR_VARIABLE console RESULT_VARIABLE status)
# The messages go out as they are (NOTICE), not rewrapped as an error's.
if(NOT status STREQUAL "0")
  message(NOTICE "binlist_embed: listing ${INPUT} failed with exit status ${status}:\n${console}")
  message(FATAL_ERROR "binlist_embed: listing failed")
endif()
if(made STREQUAL "/dev/null")
  file(SIZE "${INPUT}" size)
  set(opening "unsigned char xxxxxx[${size}]")
else()
  file(READ "${made}" opening LIMIT 32)
  if(NOT made STREQUAL listing)
    file(SIZE "${INPUT}" size)
    file(REMOVE "${made}")
  endif()
endif()
if(NOT opening MATCHES "^unsigned char xxxxxx\\[([0-9]+)\\]")
  file(REMOVE "${listing}")
  message(FATAL_ERROR "binlist_embed: ${PROGRAM} made no C array of ${INPUT}")
endif()
set(length ${CMAKE_MATCH_1})
if(length STREQUAL "0")
  file(REMOVE "${listing}")
  message(NOTICE "binlist_embed: the image of ${INPUT} is empty (its header is the whole "
                 "file); an empty array is not standard C, so it is not embedded.")
  message(FATAL_ERROR "binlist_embed: listing failed")
endif()
set(inc "")
if(ROUTE STREQUAL "incbin")
  # The program listed the last <length> bytes of the file.
  math(EXPR skip "${size} - ${length}")
  if(skip LESS 0)
    message(FATAL_ERROR "binlist_embed: ${INPUT} changed while it was listed")
  endif()
  _binlist_embed_incbin(inc "${SYMBOL}" "${INPUT}" ${skip} ${length} "${TEXT}" "${ALIGN}"
                        "${SECTION}" "${VISIBILITY_C}" "${VISIBILITY_CXX}")
elseif(TEXT)
  # The array's length in the listing is one more; the elements it does
  # not list are 0. The rows after the opening lines are copied as they
  # are, in blocks of 110376 whole rows of 76 bytes, then the rest. A
  # text read gives each line end as LF, and counts its limit in what it
  # gives: 75 characters a row.
  set(opened "unsigned char xxxxxx[${length}] =\r\n{\r\n")
  string(LENGTH "${opened}" offset)
  math(EXPR longer "${length} + 1")
  file(SIZE "${listing}" size)
  file(WRITE "${listing}.tmp" "unsigned char xxxxxx[${longer}] =\r\n{\r\n")
  # The last row and the closing line take at most 79 bytes.
  math(EXPR last "${size} - 8388576 - 79")
  while(offset LESS_EQUAL last)
    file(READ "${listing}" block OFFSET ${offset} LIMIT 8278200)
    string(REPLACE "\r\n" "\n" block "${block}")
    string(REPLACE "\n" "\r\n" block "${block}")
    file(APPEND "${listing}.tmp" "${block}")
    math(EXPR offset "${offset} + 8388576")
  endwhile()
  file(READ "${listing}" block OFFSET ${offset})
  string(REPLACE "\r\n" "\n" block "${block}")
  string(REPLACE "\n" "\r\n" block "${block}")
  file(APPEND "${listing}.tmp" "${block}")
  file(RENAME "${listing}.tmp" "${listing}")
endif()
if(TEXT)
  math(EXPR length "${length} + 1")
endif()
string(STRIP "${ATTRIBUTES}" ATTRIBUTES)
if(NOT ATTRIBUTES STREQUAL "")
  string(APPEND ATTRIBUTES " ")
endif()
string(STRIP "${SIZE_ATTRIBUTES}" SIZE_ATTRIBUTES)
if(NOT SIZE_ATTRIBUTES STREQUAL "")
  string(APPEND SIZE_ATTRIBUTES " ")
endif()
set(included "")
foreach(file IN LISTS INCLUDES)
  string(APPEND included "#include ${file}\n")
endforeach()
if(NOT included STREQUAL "")
  string(APPEND included "\n")
endif()
file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT
"/* Generated by binlist_embed from @shown@. */
#ifndef BINLIST_EMBED_@NAME@_H
#define BINLIST_EMBED_@NAME@_H

@included@#ifdef __cplusplus
extern \"C\" {
#endif

@ATTRIBUTES@extern const unsigned char @SYMBOL@[@length@];
@SIZE_ATTRIBUTES@extern const unsigned long @SYMBOL@_size;

#ifdef __cplusplus
}
#endif

#endif
")
if(NOT inc STREQUAL "")
  file(WRITE "${listing}" "${inc}")
else()
  # Never older than the header: a build that looks at times alone does
  # not make it again.
  file(TOUCH "${listing}")
endif()
