// Directories on Windows: FindFirstFileExW over "dir\*", each name turned
// into UTF-8; a reparse point (a symbolic link or a junction) is followed
// by asking the attributes of the name once more.
#include <windows.h>

#include <string>

#include "directory.hpp"

namespace {

// The failure value has every bit set, so it is tested first: below, it would pass for a
// directory.
NodeKind KindOf(DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return NodeKind::missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NodeKind::directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return NodeKind::other;
    return NodeKind::file;
}

// The UTF-8 of a UTF-16 name; false where it is not valid UTF-16.
bool Utf8Of(const wchar_t* wide, std::string& text)
{
    // With length -1 the count takes in the ending null: "ab" gives 3, and the last byte is
    // dropped at the end, leaving 2.
    const int n =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    text.assign(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), n, nullptr,
                            nullptr) != n)
        return false;
    text.pop_back();
    return true;
}

}  // namespace

bool ReadDirectory(const PathChar* dir, DirectoryVisit visit, void* context)
{
    std::wstring pattern = dir;
    // An empty dir stays empty, so the pattern is "*" and the current directory is read; "a"
    // becomes "a\*".
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    const std::wstring base = pattern;
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
    // No match at all, as in the root of an empty volume, which has no "." entry, counts as read
    // with nothing to visit.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool read = true;
    std::string name;
    do {
        const std::wstring_view wide = found.cFileName;
        if (wide == L"." || wide == L"..")
            continue;
        const bool ok = Utf8Of(found.cFileName, name);
        // The name is a view of a buffer that the next entry overwrites, so a visitor copies what
        // it keeps. One that did not convert is still visited, as "?" with the flag false.
        DirectoryName entry{ok ? std::string_view(name) : std::string_view("?"), ok,
                            KindOf(found.dwFileAttributes), false};
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            entry.through_link = true;
            entry.kind = KindOf(GetFileAttributesW((base + found.cFileName).c_str()));
        }
        // A visitor that stops early is no failure: the result is still true.
        if (!visit(entry, context)) {
            FindClose(h);
            return true;
        }
    } while (FindNextFileW(h, &found));
    // Asked before FindClose, which may change the last error.
    read = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return read;
}

// Joins "C:\a" and "b/c" into "C:\a\b\c". On false, path has already been overwritten and is not
// to be used.
bool JoinPath(const PathChar* dir, std::string_view relative, PathString& path)
{
    path = dir;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    // The conversion below fails on a length of 0, so an empty relative ends here.
    if (relative.empty())
        return true;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, relative.data(),
                                      static_cast<int>(relative.size()), nullptr, 0);
    if (n <= 0)
        return false;
    const std::size_t at = path.size();
    path.resize(at + static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, relative.data(),
                            static_cast<int>(relative.size()), path.data() + at, n) != n)
        return false;
    // Starts at the appended part: slashes in dir stay as given.
    for (std::size_t k = at; k < path.size(); ++k) {
        if (path[k] == L'/')
            path[k] = L'\\';
    }
    return true;
}
