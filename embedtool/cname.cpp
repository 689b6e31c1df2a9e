#include "cname.hpp"

#include <algorithm>

#include "target.hpp"

namespace {

// The words that C (to C23) and C++ (to C++20) reserve, with the C++
// alternative tokens: none may name an array.
constexpr std::string_view keywords[] = {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "typeof",
    "typeof_unqual",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    "_Alignas",
    "_Alignof",
    "_Atomic",
    "_BitInt",
    "_Bool",
    "_Complex",
    "_Decimal128",
    "_Decimal32",
    "_Decimal64",
    "_Generic",
    "_Imaginary",
    "_Noreturn",
    "_Static_assert",
    "_Thread_local",
};

constexpr bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::string_view SymbolRefusal(std::string_view symbol)
{
    if (symbol.empty() || !IsLetter(symbol[0]) ||
        !std::all_of(symbol.begin(), symbol.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c); }))
        return "is not a C identifier";
    if (std::find(std::begin(keywords), std::end(keywords), symbol) != std::end(keywords))
        return "is a C or C++ keyword";
    // Names that begin with an underscore at file scope, and names that
    // hold two underscores, are the compiler's and the C library's
    // (__LINE__, _Pragma, _start); main is the program's entry.
    if (symbol[0] == '_' || symbol.find("__") != std::string_view::npos || symbol == "main")
        return "is reserved in C and C++";
    if (symbol.size() > max_symbol_length)
        return "is longer than binlist-embed writes (512 characters)";
    return {};
}
