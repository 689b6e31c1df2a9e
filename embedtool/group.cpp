/*
 * Turns a directory or a list of paths into a sorted list of entries, then gives each one a C
 * name. CollectGroup walks the directories with a stack, and Visit is called back for each name,
 * with a Walk carrying the state and the failure flag. Entries are sorted by name before
 * duplicates and names that differ only in case are looked for. NameGroup works on the collected
 * entries and needs their names and shown paths filled in. Failures print their message where they
 * are found, and the callers above only pass false on.
 */
#include "group.hpp"

#include <algorithm>

#include "console.hpp"

// NameGroup claims these before any file's name, so a file called "find" in group g is refused, as
// it would also be g_find. The header's extern declaration gives the array external linkage, which
// a const at this scope would otherwise lack.
const std::string_view group_own_names[6] = {"bytes", "bytes_size", "find",
                                             "entry", "under",      "count"};

namespace {

// The bytes a path shows in a message: control bytes, and bytes of a name
// that is not UTF-8, as \xHH.
std::string Shown(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b >= 0x80) {
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Whether text is UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8(std::string_view text)
{
    std::size_t k = 0;
    while (k < text.size()) {
        const auto b = static_cast<unsigned char>(text[k]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++k;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The last continuation byte would be at k + more, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (k + more >= text.size())
            return false;
        for (std::size_t j = 1; j <= more; ++j) {
            const auto c = static_cast<unsigned char>(text[k + j]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // The decoded value catches what the lead byte cannot: E0 80 AF gives 0x2F, below 0x800;
        // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        k += more + 1;
    }
    return true;
}

// Matches one byte against the set at pattern[at] ('[' already passed);
// at is moved past the ']'. false for a set with no ']' (the '[' is then
// a byte like another).
bool SetMatch(std::string_view pattern, std::size_t& at, char c, bool& matched)
{
    std::size_t k = at;
    bool negate = false;
    if (k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^')) {
        negate = true;
        ++k;
    }
    bool in = false;
    bool first = true;
    // A ']' in first place is a member, not the end, so "[]a]" matches ']' or 'a'. The loop runs
    // on after a hit because the closing ']' still has to be found.
    while (k < pattern.size() && (first || pattern[k] != ']')) {
        first = false;
        char low = pattern[k];
        if (low == '\\' && k + 1 < pattern.size())
            low = pattern[++k];
        char high = low;
        // A '-' right before the ']' is no range: "[a-]" matches 'a' or '-'.
        if (k + 2 < pattern.size() && pattern[k + 1] == '-' && pattern[k + 2] != ']') {
            high = pattern[k + 2];
            // For "[a-\z]" k is at the 'a'; moving it one on makes k + 2 the 'z', and the step of
            // 2 below then lands on the 'z' too.
            if (high == '\\' && k + 3 < pattern.size())
                high = pattern[++k + 2];
            k += 2;
        }
        // Compared as unsigned, so that bytes from 0x80 up lie above ASCII whether or not char is
        // signed.
        const auto u = static_cast<unsigned char>(c);
        if (u >= static_cast<unsigned char>(low) && u <= static_cast<unsigned char>(high))
            in = true;
        ++k;
    }
    if (k >= pattern.size())
        return false;
    at = k + 1;
    matched = in != negate;
    return true;
}

// Going back to the last '*' alone is enough, so there is no recursion. With "*.txt" and
// "a.b.txt", the first '.' matches but 't' meets 'b'; the star then takes one byte more each time
// until ".txt" fits at index 3.
bool Match(std::string_view p, std::string_view s)
{
    // The last '*' seen, and where in s it was tried, to go back to.
    std::size_t pi = 0, si = 0, star = std::string_view::npos, star_s = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const char c = p[pi];
            if (c == '*') {
                star = ++pi;
                star_s = si;
                continue;
            }
            if (c == '?') {
                ++pi;
                ++si;
                continue;
            }
            if (c == '[') {
                std::size_t at = pi + 1;
                bool matched = false;
                if (SetMatch(p, at, s[si], matched)) {
                    if (matched) {
                        pi = at;
                        ++si;
                        continue;
                    }
                } else if (s[si] == '[') {
                    ++pi;
                    ++si;
                    continue;
                }
            } else {
                // A '\' at the very end has nothing to escape and stands for itself.
                const char want = c == '\\' && pi + 1 < p.size() ? p[pi + 1] : c;
                if (want == s[si]) {
                    pi += c == '\\' && pi + 1 < p.size() ? 2u : 1u;
                    ++si;
                    continue;
                }
            }
        }
        if (star == std::string_view::npos)
            return false;
        // Reached on a mismatch, and also when the pattern is used up with bytes of the name left
        // over.
        pi = star;
        si = ++star_s;
    }
    // The name is used up, so only stars, which may match nothing, can remain.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// The walk of one directory: its state, handed to ReadDirectory.
struct Walk {
    const GroupSource* source;
    std::string relative;  // of the directory being read: "" or "a/b/"
    std::vector<GroupEntry>* entries;
    std::vector<std::string> subdirectories;  // found in it, to read after it
    // Set by Refuse once a message is out, so that CollectGroup does not print a second one for
    // the same directory.
    bool failed;
};

bool Wanted(const GroupSource& source, std::string_view name)
{
    if (source.globs.empty())
        return !HiddenOrBackup(name);
    return std::any_of(source.globs.begin(), source.globs.end(),
                       [&](std::string_view g) { return GlobMatch(g, name); });
}

// Trailing slashes go, so that callers can add their own: "a/b//" becomes "a/b". A lone "/" is
// kept.
std::string DirShown(const NamedFile& dir)
{
    std::string shown = dir.shown;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return shown;
}

// Returns false so that Visit can hand it straight back; Visit returns true both for an entry
// taken and for one passed over.
bool Refuse(std::initializer_list<std::string_view> pieces, Walk& w)
{
    ConsoleLine(pieces);
    w.failed = true;
    return false;
}

bool Visit(const DirectoryName& e, void* context)
{
    Walk& w = *static_cast<Walk*>(context);
    const GroupSource& source = *w.source;
    const std::string shown = DirShown(source.dir) + "/" + w.relative;
    if (e.kind == NodeKind::directory) {
        // Directories reached through a link or with a leading dot are passed over without a
        // message, whatever the patterns say: the patterns are only asked about files.
        if (!source.recursive || e.through_link || e.name.starts_with('.'))
            return true;
        if (!e.utf16_ok || !IsUtf8(e.name))
            return Refuse({"the directory ", shown, Shown(e.name),
                           " has a name that is not UTF-8, which the index cannot hold"},
                          w);
        w.subdirectories.push_back(w.relative + std::string(e.name) + "/");
        return true;
    }
    if (!e.utf16_ok) {
        // Such a name cannot be matched itself, so the patterns are asked about "x". With none
        // given, or with "*", the name is refused; with "*.txt" it is passed over.
        if (!Wanted(source, "x"))
            return true;
        return Refuse({"a name in ", shown, " is not valid UTF-16, which the index cannot hold"},
                      w);
    }
    // This comes before the checks on encoding and kind, so that a file nobody asked for cannot
    // make the run fail.
    if (!Wanted(source, e.name))
        return true;
    const std::string path = shown + std::string(e.name);
    if (!IsUtf8(e.name))
        return Refuse({Shown(path), " has a name that is not UTF-8, which the index cannot hold"},
                      w);
    if (e.kind == NodeKind::missing)
        return Refuse({path, " is a symbolic link to nothing"}, w);
    if (e.kind == NodeKind::other)
        return Refuse({path, " is not a regular file"}, w);
    // The path is filled in by CollectGroup after sorting; the C name, length and offsets are
    // still empty or zero here.
    GroupEntry entry{};
    entry.name = w.relative + std::string(e.name);
    entry.shown = path;
    w.entries->push_back(std::move(entry));
    return true;
}

// A listed path: relative, with no "." or ".." part, no empty part, no
// backslash.
bool PlainRelative(std::string_view p)
{
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos)
        return false;
    // Refuses a drive prefix such as "C:x", which would not be relative to the directory.
    if (p.size() >= 2 && p[1] == ':')
        return false;
    std::size_t k = 0;
    while (true) {
        const std::size_t end = p.find('/', k);
        const std::string_view part = p.substr(k, end == std::string_view::npos ? p.npos : end - k);
        // An empty part covers both "a//b" and a trailing slash, since "a/" leaves an empty part
        // after its last '/'.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        k = end + 1;
    }
}

}  // namespace

// The dot rule looks at the pattern's first byte only, so "[.]x" does not match ".x".
bool GlobMatch(std::string_view pattern, std::string_view name)
{
    if (name.starts_with('.') && !pattern.starts_with('.'))
        return false;
    return Match(pattern, name);
}

bool HiddenOrBackup(std::string_view name)
{
    // The size test keeps a lone "#" from counting as both ends of a backup's name.
    return name.starts_with('.') || name.ends_with('~') ||
           (name.size() >= 2 && name.starts_with('#') && name.ends_with('#'));
}

// With a list of files no directory is read, so both directory lists stay empty, and whether the
// files exist is not checked.
bool CollectGroup(const GroupSource& source, std::vector<GroupEntry>& entries,
                  std::vector<std::string>& directories, std::vector<FileId>& directory_ids)
{
    entries.clear();
    directories.clear();
    directory_ids.clear();
    const std::string top = DirShown(source.dir);
    if (!source.files.empty()) {
        for (const std::string_view f : source.files) {
            if (!PlainRelative(f)) {
                ConsoleLine({"--file ", f,
                             " is not a path relative to the directory, with '/' between parts "
                             "that are neither empty, '.' nor '..'"});
                return false;
            }
            if (!IsUtf8(f)) {
                ConsoleLine({"--file ", Shown(f), " is not UTF-8, which the index cannot hold"});
                return false;
            }
            GroupEntry entry{};
            entry.name = f;
            entry.shown = top + "/" + std::string(f);
            entries.push_back(std::move(entry));
        }
    } else {
        std::vector<std::string> pending{""};
        while (!pending.empty()) {
            // The path is copied into the walk before pop_back destroys it.
            Walk w{&source, pending.back(), &entries, {}, false};
            pending.pop_back();
            PathString dir;
            if (!JoinPath(source.dir.path, w.relative, dir)) {
                ConsoleLine({"the directory ", top, "/", w.relative, " cannot be named"});
                return false;
            }
            // A directory seen before (a mount of one of its own parents)
            // is read once.
            FileId id{};
            // A directory whose identity cannot be had is still read, but adds nothing to
            // directory_ids.
            if (PathIdentity(dir.c_str(), id)) {
                if (std::find(directory_ids.begin(), directory_ids.end(), id) !=
                    directory_ids.end())
                    continue;
                directory_ids.push_back(id);
            }
            const std::string shown = w.relative.empty() ? top : top + "/" + w.relative;
            directories.push_back(w.relative.empty() ? top : shown.substr(0, shown.size() - 1));
            if (!ReadDirectory(dir.c_str(), Visit, &w)) {
                if (!w.failed)
                    ConsoleLine({"Error while reading the directory <", directories.back(), ">."});
                return false;
            }
            if (w.failed)
                return false;
            // The last one in is read first, so adding them in reverse reads subdirectories in the
            // order they were found.
            pending.insert(pending.end(), w.subdirectories.rbegin(), w.subdirectories.rend());
        }
        // Only the names are sorted. The identities stay in the order of the walk and may be
        // fewer, so the two lists cannot be matched by index.
        std::sort(directories.begin(), directories.end());
    }
    // The order of the bytes of the names, the same on every machine.
    std::sort(entries.begin(), entries.end(),
              [](const GroupEntry& a, const GroupEntry& b) { return a.name < b.name; });
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Sorting has put equal names side by side, so comparing neighbours finds every duplicate.
        if (k > 0 && entries[k].name == entries[k - 1].name) {
            ConsoleLine({"--file ", entries[k].name, " is given twice"});
            return false;
        }
        if (!JoinPath(source.dir.path, entries[k].name, entries[k].path)) {
            ConsoleLine({entries[k].shown, " cannot be named"});
            return false;
        }
    }
    // Two names that this file system takes for one file (it ignores
    // case): the index would hold its bytes under both. Names equal but
    // for case are next to each other in the order of their lower case.
    auto lower = [](std::string name) {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return name;
    };
    // Each folded name keeps its index into entries, so entries must not be reordered until the
    // loops below are done.
    std::vector<std::pair<std::string, std::size_t>> folded;
    for (std::size_t k = 0; k < entries.size(); ++k)
        folded.emplace_back(lower(entries[k].name), k);
    std::sort(folded.begin(), folded.end());
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Every pair within a run of equal folded names is compared. Where the file system tells
        // "A" from "a" their identities differ and both stay; a file without an identity is not
        // refused here.
        for (std::size_t j = i + 1; j < folded.size() && folded[j].first == folded[i].first; ++j) {
            const GroupEntry& a = entries[folded[i].second];
            const GroupEntry& b = entries[folded[j].second];
            FileId x{}, y{};
            if (PathIdentity(a.path.c_str(), x) && PathIdentity(b.path.c_str(), y) && x == y) {
                const bool first = a.name < b.name;
                ConsoleLine({first ? a.shown : b.shown, " and ", first ? b.shown : a.shown,
                             " are one file, as this file system ignores case"});
                return false;
            }
        }
    }
    return true;
}

// "img/é.png" gives "img_xC3_xA9_png": the '/' adds one '_', each byte of the é adds xHH and '_',
// and the '.' adds nothing after a '_'. The result may begin with a digit, so it needs the prefix
// in front to be a C name.
std::string EncodedName(std::string_view relative)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    auto separate = [&] {
        if (!name.empty() && name.back() != '_')
            name += '_';
    };
    for (const char c : relative) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            name += c;
        } else if (b >= 0x80) {
            separate();
            name += 'x';
            name += hex[b >> 4];
            name += hex[b & 15];
            name += '_';
        } else {
            separate();
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Different paths can encode alike ("a-b" and "a.b" both give a_b), and a size can meet another
// array: files "a" and "a.size" in group g both claim g_a_size. So all names are claimed in one
// list and checked together. C names are already set in the entries when a clash returns false.
bool NameGroup(std::string_view prefix, std::vector<GroupEntry>& entries)
{
    // Every C name the group declares, with what it names.
    struct Claim {
        std::string cname;
        std::string what;
    };
    std::vector<Claim> claims;
    const std::string group(prefix);
    for (const std::string_view own : group_own_names)
        claims.push_back({group + "_" + std::string(own), "a name of group " + group + "'s own"});
    for (GroupEntry& e : entries) {
        const std::string encoded = EncodedName(e.name);
        if (encoded.empty()) {
            ConsoleLine({e.shown,
                         " gives no C name: its name holds no letter, digit or byte "
                         "beyond ASCII"});
            return false;
        }
        e.cname = group + "_" + encoded;
        claims.push_back({e.cname, "the bytes of " + e.shown});
        claims.push_back({e.cname + "_size", "the size of " + e.shown});
    }
    std::vector<std::size_t> order(claims.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Indices are sorted rather than claims, and stably, so that of two equal names the one
    // claimed first comes first in the message.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return claims[a].cname < claims[b].cname;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Claim& a = claims[order[k - 1]];
        const Claim& b = claims[order[k]];
        if (a.cname == b.cname) {
            ConsoleLine({"the C name ", a.cname, " would be both ", a.what, " and ", b.what});
            return false;
        }
    }
    return true;
}
