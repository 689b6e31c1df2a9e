# Runs one binlist program for binlist_embed, quiet when it succeeds, and
# writes the header that declares the array with its length:
#   cmake -DPROGRAM=<program> -DINPUT=<file> -DINCLUDE=<directory> -DNAME=<name>
#         -DSYMBOL=<c_identifier> [-DROUTE=incbin] [-DIMAGE=TRUE] [-DTEXT=TRUE]
#         [-DATTRIBUTES=<text>] [-DSIZE_ATTRIBUTES=<text>] [-DINCLUDES=<header>...]
#         [-DALIGN=<bytes>] [-DSECTION=<name>] [-DVISIBILITY_C=<preset>]
#         [-DVISIBILITY_CXX=<preset>] [-DEXPORT=TRUE] -P BinlistEmbedRun.cmake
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
# With EXPORT, the array and its size are exported from a shared library,
# and the header declares them as imported for the library's users on
# Windows (the library itself defines BINLIST_EMBED_EXPORTS_<symbol>).
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedIncbin.cmake")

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
  # The digest of the bytes placed, taken now: the file may have changed
  # since the configure.
  file(SHA256 "${INPUT}" digest)
  _binlist_embed_incbin(inc "${SYMBOL}" "${INPUT}" ${skip} ${length} ${digest} "${TEXT}"
                        "${ALIGN}" "${SECTION}" "${VISIBILITY_C}" "${VISIBILITY_CXX}" "${EXPORT}")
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
# The C++20 views of the array, as binlist-embed's header has them.
set(views "#if defined(__cplusplus) && __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
#include <string_view>

namespace binlist {
/* The bytes of ${SYMBOL}: the view is a constant expression, the bytes are
   not. std::as_bytes gives them as std::byte. */
inline constexpr std::span<const unsigned char, ${length}> ${SYMBOL}{::${SYMBOL}, ${length}};
")
if(TEXT)
  string(APPEND views "/* Its text, without the 0 after it. */
inline std::string_view ${SYMBOL}_text() noexcept
{
    return {reinterpret_cast<const char*>(::${SYMBOL}), ${length}};
}
")
endif()
string(APPEND views "}  // namespace binlist
#endif
#endif

")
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
set(api "")
if(EXPORT)
  set(api "#if !defined(_WIN32) && !defined(__CYGWIN__)
#define BINLIST_EMBED_API_${SYMBOL} __attribute__((__visibility__(\"default\")))
#elif defined(BINLIST_EMBED_EXPORTS_${SYMBOL})
#define BINLIST_EMBED_API_${SYMBOL} __declspec(dllexport)
#else
#define BINLIST_EMBED_API_${SYMBOL} __declspec(dllimport)
#endif

")
  string(PREPEND ATTRIBUTES "BINLIST_EMBED_API_${SYMBOL} ")
  string(PREPEND SIZE_ATTRIBUTES "BINLIST_EMBED_API_${SYMBOL} ")
endif()
file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT
"/* Generated by binlist_embed from @shown@. */
#ifndef BINLIST_EMBED_@NAME@_H
#define BINLIST_EMBED_@NAME@_H

@included@@api@#ifdef __cplusplus
extern \"C\" {
#endif

@ATTRIBUTES@extern const unsigned char @SYMBOL@[@length@];
@SIZE_ATTRIBUTES@extern const unsigned long @SYMBOL@_size;

#ifdef __cplusplus
}
#endif

@views@#endif
")
if(NOT inc STREQUAL "")
  file(WRITE "${listing}" "${inc}")
else()
  # Never older than the header: a build that looks at times alone does
  # not make it again.
  file(TOUCH "${listing}")
endif()
