# What binlist_embed checks of the names, attributes and paths it is given.
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)


# The words that C (to C23) and C++ (to C++20) reserve, with the C++
# alternative tokens: none may name an array.
function(_binlist_embed_keyword var word)
  set(keywords
      alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
      char16_t char32_t class compl concept const const_cast consteval constexpr constinit
      continue co_await co_return co_yield decltype default delete do double dynamic_cast
      else enum explicit export extern false float for friend goto if inline int long
      mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
      public register reinterpret_cast requires restrict return short signed sizeof static
      static_assert static_cast struct switch template this thread_local throw true try
      typedef typeid typename typeof typeof_unqual union unsigned using virtual void volatile
      wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128
      _Decimal32 _Decimal64 _Generic _Imaginary _Noreturn _Static_assert _Thread_local)
  if(word IN_LIST keywords)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# _binlist_embed_claim(<target> <c_name> <role>): notes that <role> (say,
# "the size of NAME data") takes <c_name> in <target>, and stops with a
# message naming both when another has it.
function(_binlist_embed_claim target c_name role)
  get_property(holder TARGET ${target} PROPERTY BINLIST_EMBED_C_NAME_${c_name})
  if(holder)
    message(FATAL_ERROR "binlist_embed: the C name ${c_name} in target ${target} would be "
                        "both ${holder} and ${role}")
  endif()
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_C_NAME_${c_name} "${role}")
endfunction()

# _binlist_embed_attributes(<text>): stops with a message where <text>,
# given to ATTRIBUTES, could end or open more than attributes where it is
# put: before the array's definition and its declaration.
function(_binlist_embed_attributes text)
  set(why "")
  if(text STREQUAL "")
    set(why "it is empty")
  elseif(text MATCHES "[;{}#\\\\\n\r]")
    set(why "it holds '${CMAKE_MATCH_0}'")
  elseif(text MATCHES "/\\*|\\*/|//")
    set(why "it holds a comment")
  else()
    # Parentheses and brackets, each closed in the order opened.
    string(REGEX REPLACE "[^][()]" "" brackets "${text}")
    set(previous "")
    while(NOT brackets STREQUAL previous)
      set(previous "${brackets}")
      string(REPLACE "()" "" brackets "${brackets}")
      string(REPLACE "[]" "" brackets "${brackets}")
    endwhile()
    if(NOT brackets STREQUAL "")
      set(why "its parentheses or brackets do not pair")
    endif()
  endif()
  if(why)
    message(FATAL_ERROR "binlist_embed: ATTRIBUTES ${text} is not a list of attributes: ${why}")
  endif()
endfunction()

# _binlist_embed_split_attributes(<text> <declaration_var> <size_var>):
# from the attributes <text> of an array's definition, sets
# <declaration_var> to those of its declaration, which has no use for
# used and retain (GCC and Clang warn of them there), and <size_var> to
# those that <symbol>_size takes as well: visibility, dllexport and
# dllimport. Only the items of __attribute__((...)) are told apart; any
# other text goes to the declaration as it is.
function(_binlist_embed_split_attributes text declaration_var size_var)
  set(declaration "")
  set(size "")
  set(rest "${text}")
  while(rest MATCHES "__attribute(__)?[ \t]*\\([ \t]*\\(")
    set(opening "${CMAKE_MATCH_0}")
    string(FIND "${rest}" "${opening}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(APPEND declaration "${before}")
    string(LENGTH "${opening}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    # The items, up to the ')' that closes the inner parenthesis; the
    # parentheses pair (_binlist_embed_attributes), and '"' opens and
    # closes a string.
    string(LENGTH "${rest}" length)
    set(depth 0)
    set(quoted FALSE)
    set(item "")
    set(items "")
    set(k 0)
    while(k LESS length)
      string(SUBSTRING "${rest}" ${k} 1 c)
      math(EXPR k "${k} + 1")
      if(c STREQUAL "\"")
        if(quoted)
          set(quoted FALSE)
        else()
          set(quoted TRUE)
        endif()
      elseif(NOT quoted AND c STREQUAL "(")
        math(EXPR depth "${depth} + 1")
      elseif(NOT quoted AND c STREQUAL ")")
        if(depth EQUAL 0)
          list(APPEND items "${item}")
          break()
        endif()
        math(EXPR depth "${depth} - 1")
      elseif(NOT quoted AND depth EQUAL 0 AND c STREQUAL ",")
        list(APPEND items "${item}")
        set(item "")
        continue()
      endif()
      string(APPEND item "${c}")
    endwhile()
    # Past the closing "))".
    string(SUBSTRING "${rest}" ${k} -1 rest)
    string(REGEX REPLACE "^[ \t]*\\)" "" rest "${rest}")
    set(kept "")
    set(sized "")
    foreach(item IN LISTS items)
      string(STRIP "${item}" item)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" word "${item}")
      string(REGEX REPLACE "^__(.*)__$" "\\1" word "${word}")
      if(word MATCHES "^(used|retain)$")
        continue()
      endif()
      list(APPEND kept "${item}")
      if(word MATCHES "^(visibility|dllexport|dllimport)$")
        list(APPEND sized "${item}")
      endif()
    endforeach()
    if(kept)
      list(JOIN kept ", " kept)
      string(APPEND declaration "__attribute__((${kept}))")
    endif()
    if(sized)
      list(JOIN sized ", " sized)
      string(APPEND size "__attribute__((${sized})) ")
    endif()
  endwhile()
  string(APPEND declaration "${rest}")
  string(REGEX REPLACE "[ \t]+" " " declaration "${declaration}")
  string(STRIP "${declaration}" declaration)
  if(NOT declaration STREQUAL "")
    string(APPEND declaration " ")
  endif()
  set(${declaration_var} "${declaration}" PARENT_SCOPE)
  set(${size_var} "${size}" PARENT_SCOPE)
endfunction()

# _binlist_embed_check_path(<input> <name>): stops with a message where
# the INPUT <input> of NAME <name> holds what the build's tools would
# read as something else than the path: ';', CMake's list separator, and
# on a POSIX build machine a backslash, which CMake, Ninja and make take
# for a separator or an escape in places (a file named a\b.bin would be
# looked for as a/b.bin); and with make, ':', which a rule cannot carry
# in a file's name.
function(_binlist_embed_check_path input name)
  if(input MATCHES ";")
    message(FATAL_ERROR "binlist_embed: INPUT ${input} of NAME ${name} holds ';', which CMake "
                        "reads as a list separator")
  endif()
  if(NOT CMAKE_HOST_WIN32 AND input MATCHES "\\\\" AND NOT input MATCHES "\\$<")
    message(FATAL_ERROR "binlist_embed: INPUT ${input} of NAME ${name} holds a backslash, which "
                        "the build's tools take for a separator or an escape on this machine: "
                        "rename the file")
  endif()
  if(NOT CMAKE_HOST_WIN32 AND CMAKE_GENERATOR MATCHES "Makefiles" AND input MATCHES ":")
    message(FATAL_ERROR "binlist_embed: INPUT ${input} of NAME ${name} holds ':', which a "
                        "Makefile cannot carry in a file's name: rename the file, or use Ninja")
  endif()
endfunction()

# _binlist_embed_check_align(<align>): stops where the object format of
# the target cannot hold the alignment <align>: a COFF section is aligned
# to 8192 bytes at most.
function(_binlist_embed_check_align align)
  if(CMAKE_SYSTEM_NAME MATCHES "^(Windows|CYGWIN|MSYS|WindowsStore)$" AND align GREATER 8192)
    message(FATAL_ERROR "binlist_embed: ALIGN ${align} is more than a COFF object holds: 8192 "
                        "at most")
  endif()
endfunction()

cmake_policy(POP)
