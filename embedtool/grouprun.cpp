#include "grouprun.hpp"

#include <algorithm>
#include <cstring>
#ifdef _WIN32
#include <cwchar>
#endif
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "cname.hpp"
#include "console.hpp"
#include "depfile.hpp"
#include "emit.hpp"
#include "exeheader.hpp"
#include "group.hpp"
#include "index.hpp"
#include "output.hpp"
#include "run.hpp"
#include "tool.hpp"

namespace {

struct GroupOptions {
    const char* name;
    GroupSource source;
    bool image;
    bool text;
    bool exported;
    const char* align;  // as given; nullptr where none is
    const char* section;
    NamedFile bytes;
    NamedFile index_source;
    NamedFile index_header;
    NamedFile like;
    const char* expect_format;
    NamedFile object;
    NamedFile depfile;
    NamedFile stamp;
};

// A file of the group: any regular file, an empty one too.
const InputKind group_file = {
    .noun = "sourcefile",
    .size_message = "",
    .min_length = 0,
    .header_step = nullptr,
};

const InputKind& KindOf(const GroupOptions& o)
{
    return o.image ? mz_executable : group_file;
}

bool Usage(std::initializer_list<std::string_view> pieces)
{
    ConsoleLine(pieces);
    ConsoleLine({"Try 'binlist-embed --help' for more information."});
    return false;
}

// The command line of a group. false after a usage message.
bool ParseGroup(int argc, char** argv, const PathChar* const* paths, GroupOptions& o)
{
    o = {};
    struct Valued {
        std::string_view name;
        NamedFile* file;
        const char** text;
    };
    const Valued valued[] = {
        {"group", nullptr, &o.name},
        {"dir", &o.source.dir, nullptr},
        {"align", nullptr, &o.align},
        {"section", nullptr, &o.section},
        {"bytes", &o.bytes, nullptr},
        {"index-source", &o.index_source, nullptr},
        {"index-header", &o.index_header, nullptr},
        {"like", &o.like, nullptr},
        {"expect-format", nullptr, &o.expect_format},
        {"object", &o.object, nullptr},
        {"depfile", &o.depfile, nullptr},
        {"stamp", &o.stamp, nullptr},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--"))
            return Usage({"a group takes no INPUT (", arg, "): --dir, with --glob or --file"});
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        bool* flag = name == "recursive" ? &o.source.recursive
                     : name == "image"   ? &o.image
                     : name == "text"    ? &o.text
                     : name == "export"  ? &o.exported
                                         : nullptr;
        if (flag != nullptr) {
            if (equals != arg.npos)
                return Usage({"option --", name, " takes no value"});
            if (*flag)
                return Usage({"option --", name, " is given twice"});
            *flag = true;
            continue;
        }
        NamedFile value{nullptr, nullptr};
        if (equals != arg.npos) {
            value = {argv[i] + equals + 1, paths[i] + equals + 1};
        } else {
            if (i + 1 == argc)
                return Usage({"option --", name, " needs a value"});
            ++i;
            value = {argv[i], paths[i]};
        }
        if (value.shown[0] == '\0')
            return Usage({"option --", name, " needs a value that is not empty"});
        if (name == "glob") {
            o.source.globs.push_back(value.shown);
            continue;
        }
        if (name == "file") {
            o.source.files.push_back(value.shown);
            continue;
        }
        const Valued* v = nullptr;
        for (const Valued& c : valued) {
            if (c.name == name)
                v = &c;
        }
        if (v == nullptr)
            return Usage({"unknown option --", name, " for a group"});
        if (v->file != nullptr) {
            if (v->file->path != nullptr)
                return Usage({"option --", name, " is given twice"});
            *v->file = value;
        } else {
            if (*v->text != nullptr)
                return Usage({"option --", name, " is given twice"});
            *v->text = value.shown;
        }
    }
    if (const std::string_view why = o.name == nullptr ? "" : SymbolRefusal(o.name); !why.empty())
        return Usage({"--group ", o.name, " ", why});
    if (o.name == nullptr)
        return Usage({"a group needs --group NAME"});
    if (std::string_view(o.name).ends_with('_'))
        return Usage({"--group ", o.name, " ends in '_', which would put '__' in its C names"});
    if (o.source.dir.path == nullptr)
        return Usage({"a group needs --dir DIR"});
    if (o.bytes.path == nullptr)
        return Usage({"a group needs --bytes FILE, the file of its bytes"});
    if (!o.source.files.empty() && (o.source.recursive || !o.source.globs.empty()))
        return Usage(
            {"--file lists the files of a group: --recursive and --glob walk its "
             "directory instead"});
    if ((o.object.path == nullptr) != (o.like.path == nullptr))
        return Usage(
            {"--object and --like go together: the object of the group's bytes, of "
             "the kind of the probe"});
    if (o.expect_format != nullptr && o.like.path == nullptr)
        return Usage({"--expect-format needs --like OBJECT, the probe whose kind it names"});
    return true;
}

// The questions about an entry's file: the host's, but the file is opened
// as another file of the run, so that the input the output guard holds
// the outputs against stays the one the run opened for it, and never an
// entry that is closed again, whose descriptor an output may reuse.
constexpr FileQuestions entry_questions = {
    .open_input = OpenOtherFile,
    .file_length = FileLength,
    .is_same_file = IsSameFile,
    .is_standard_output = IsStandardOutput,
};

// Opens an entry's file and finds its bytes: their number and where they
// begin. nullptr after the message.
std::FILE* OpenEntry(const GroupOptions& o, GroupEntry& e)
{
    const FileName src{e.shown.c_str(), e.path.c_str()};
    std::FILE* const f = OpenCheckedInput(KindOf(o), entry_questions, src);
    if (f == nullptr)
        return nullptr;
    std::int32_t length = 0;
    if (FileLength(f) < 0) {
        ConsoleLine({"Sourcefile <", e.shown, "> has illegal size."});
    } else if (CheckInput(KindOf(o), entry_questions, f, e.shown.c_str(), length)) {
        const long at = std::ftell(f);
        if (at >= 0) {
            e.length = static_cast<std::uint64_t>(length);
            e.data_start = at;
            return f;
        }
        ReadErrorLine(KindOf(o).noun, e.shown.c_str());
    } else {
        ConsoleLine({"group ", o.name, ": ", e.shown, " is not embedded"});
    }
    std::fclose(f);
    return nullptr;
}

// The place of each entry in the group's bytes; their whole length.
std::uint64_t Lay(std::vector<GroupEntry>& entries, std::uint64_t align, bool text)
{
    std::uint64_t at = 0;
    for (GroupEntry& e : entries) {
        at = (at + align - 1) / align * align;
        e.offset = at;
        at += e.length + (text || e.length == 0 ? 1 : 0);
    }
    // The bytes are never empty: an empty group is one 0.
    return at == 0 ? 1 : at;
}

constexpr std::size_t block_size = 1 << 20;
unsigned char block[block_size];
unsigned char old_block[block_size];
const unsigned char zeros[4096] = {};

// The group's bytes in order, each piece handed to put; false where a
// file cannot be read or is no longer what it was.
template <typename Put>
bool EachPiece(const GroupOptions& o, std::vector<GroupEntry>& entries, std::uint64_t total,
               Put& put)
{
    std::uint64_t at = 0;
    auto pad = [&](std::uint64_t to) {
        while (at < to) {
            const std::size_t n =
                to - at < sizeof zeros ? static_cast<std::size_t>(to - at) : sizeof zeros;
            if (!put(zeros, n))
                return false;
            at += n;
        }
        return true;
    };
    for (GroupEntry& e : entries) {
        if (!pad(e.offset))
            return false;
        const std::uint64_t length = e.length;
        std::FILE* const f = OpenEntry(o, e);
        if (f == nullptr)
            return false;
        bool ok = e.length == length;
        if (!ok)
            ConsoleLine({e.shown, " changed while it was embedded"});
        std::uint64_t left = length;
        while (ok && left > 0) {
            const std::size_t n = left < block_size ? static_cast<std::size_t>(left) : block_size;
            if (std::fread(block, 1, n, f) != n) {
                ReadErrorLine(KindOf(o).noun, e.shown.c_str());
                ok = false;
            } else {
                ok = put(block, n);
            }
            left -= n;
            at += n;
        }
        std::fclose(f);
        if (!ok)
            return false;
        if (o.text || length == 0) {
            if (!put(zeros, 1))
                return false;
            ++at;
        }
    }
    return pad(total);
}

// Writes the group's bytes to o.bytes where they differ from what it
// holds. input is a file of the run, for the guard.
int WriteBytes(const GroupOptions& o, std::vector<GroupEntry>& entries, std::uint64_t total,
               std::FILE* input)
{
    const FileName dest{o.bytes.shown, o.bytes.path};
    if (std::FILE* const old = OpenOtherFile(o.bytes.path)) {
        bool same = FileLength(old) >= 0 && static_cast<std::uint64_t>(FileLength(old)) == total;
        bool read = true;
        auto compare = [&](const unsigned char* p, std::size_t n) {
            same =
                same && std::fread(old_block, 1, n, old) == n && std::memcmp(p, old_block, n) == 0;
            return same;
        };
        if (same)
            read = EachPiece(o, entries, total, compare) || !same;
        std::fclose(old);
        if (same && read)
            return status_ready;
        if (!read)
            return status_failed;
    }
    bool read_failed = false;
    auto fill = [&](std::FILE* out) {
        auto put = [&](const unsigned char* p, std::size_t n) {
            return std::fwrite(p, 1, n, out) == n;
        };
        bool written = true;
        auto checked = [&](const unsigned char* p, std::size_t n) {
            written = put(p, n);
            return written;
        };
        if (!EachPiece(o, entries, total, checked)) {
            read_failed = written;
            return written ? ListStatus::read_failed : ListStatus::write_failed;
        }
        return ListStatus::ok;
    };
    const OutputStatus status = WriteOutput(host_output_steps, o.bytes.path, input, total, fill);
    if (status == OutputStatus::read_failed && read_failed)
        return status_failed;  // the message is written
    const FileName src{entries.empty() ? o.source.dir.shown : entries[0].shown.c_str(), nullptr};
    return ReportOutput(status, group_file, src, dest);
}

// The directory an output is written in, as the file questions take it.
PathString ParentOf(const PathChar* path)
{
    PathString p = path;
#ifdef _WIN32
    const std::size_t slash = p.find_last_of(L"/\\");
    const PathString here = L".";
#else
    const std::size_t slash = p.find_last_of('/');
    const PathString here = ".";
#endif
    return slash == PathString::npos ? here : slash == 0 ? p.substr(0, 1) : p.substr(0, slash);
}

// The last name of a path, as the file questions take it.
PathString LastOf(const PathChar* path)
{
    const PathString p = path;
#ifdef _WIN32
    const std::size_t slash = p.find_last_of(L"/\\:");
#else
    const std::size_t slash = p.find_last_of('/');
#endif
    return slash == PathString::npos ? p : p.substr(slash + 1);
}

// Whether two outputs are one file: by name, as one file where both
// exist, or as one name in one directory where neither does yet.
bool SameOutput(const NamedFile& a, const NamedFile& b)
{
    if (std::string_view(a.shown) == b.shown)
        return true;
    FileId x{}, y{};
    const bool a_is = PathIdentity(a.path, x);
    const bool b_is = PathIdentity(b.path, y);
    if (a_is || b_is)
        return a_is && b_is && x == y;
#ifdef _WIN32
    const bool same_last = _wcsicmp(LastOf(a.path).c_str(), LastOf(b.path).c_str()) == 0;
#else
    const bool same_last = LastOf(a.path) == LastOf(b.path);
#endif
    return same_last && !LastOf(a.path).empty() && PathIdentity(ParentOf(a.path).c_str(), x) &&
           PathIdentity(ParentOf(b.path).c_str(), y) && x == y;
}

// The outputs, and whether one is named twice, is a file the run reads, or
// is in a directory the walk reads (each of its writes would make the
// group again at the next build).
bool CheckOutputs(const GroupOptions& o, const std::vector<GroupEntry>& entries,
                  const std::vector<FileId>& directory_ids)
{
    const NamedFile outputs[] = {o.bytes,  o.index_source, o.index_header,
                                 o.object, o.depfile,      o.stamp};
    for (const NamedFile& out : outputs) {
        FileId parent{};
        if (out.path != nullptr && PathIdentity(ParentOf(out.path).c_str(), parent) &&
            std::find(directory_ids.begin(), directory_ids.end(), parent) != directory_ids.end()) {
            ConsoleLine({"the output <", out.shown, "> is in a directory that the group ", o.name,
                         " reads: write it elsewhere"});
            return false;
        }
    }
    std::vector<std::pair<FileId, std::string>> read;
    FileId id{};
    for (const GroupEntry& e : entries) {
        if (PathIdentity(e.path.c_str(), id))
            read.push_back({id, e.shown});
    }
    if (o.like.path != nullptr && PathIdentity(o.like.path, id))
        read.push_back({id, o.like.shown});
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const NamedFile& out = outputs[i];
        if (out.path == nullptr)
            continue;
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            if (outputs[j].path != nullptr && SameOutput(out, outputs[j])) {
                ConsoleLine({"Error: Destfile <", out.shown, "> is named twice as an output."});
                return false;
            }
        }
        if (!PathIdentity(out.path, id))
            continue;
        for (const auto& [file, shown] : read) {
            if (file == id) {
                ConsoleLine({"Error: Destfile <", out.shown, "> is the sourcefile <", shown, ">."});
                return false;
            }
        }
    }
    return true;
}

// The dependency file: every output on every file and directory read.
bool DepfileText(const GroupOptions& o, const std::vector<GroupEntry>& entries,
                 const std::vector<std::string>& directories, std::string& rule)
{
    rule.clear();
    for (const NamedFile& f : {o.object, o.bytes, o.index_source, o.index_header, o.stamp}) {
        if (f.path == nullptr)
            continue;
        if (const std::string_view why = DepfileRefusal(f.shown, true); !why.empty()) {
            ConsoleLine({"the output <", f.shown,
                         "> cannot be named in the dependency file: its name ", why});
            return false;
        }
        if (!rule.empty())
            rule += " \\\n ";
        AppendDepfilePath(rule, f.shown);
    }
    rule += ":";
    auto add = [&](std::string_view path) {
        if (const std::string_view why = DepfileRefusal(path, false); !why.empty()) {
            ConsoleLine(
                {"the input <", path, "> cannot be named in the dependency file: its name ", why});
            return false;
        }
        rule += " \\\n ";
        AppendDepfilePath(rule, path);
        return true;
    };
    for (const std::string& d : directories) {
        if (!add(d))
            return false;
    }
    for (const GroupEntry& e : entries) {
        if (!add(e.shown))
            return false;
    }
    if (o.like.path != nullptr && !add(o.like.shown))
        return false;
    rule += "\n";
    // A rule of its own for each file and directory, with nothing to do:
    // one removed makes the outputs again, where make would stop at a
    // prerequisite it cannot make.
    auto phony = [&](std::string_view path) {
        rule += "\n";
        AppendDepfilePath(rule, path);
        rule += ":\n";
    };
    for (const std::string& d : directories)
        phony(d);
    for (const GroupEntry& e : entries)
        phony(e.shown);
    return true;
}

// The object of the group's bytes, by the run of one asset.
int WriteObject(const GroupOptions& o)
{
    const std::string symbol = std::string(o.name) + "_bytes";
    std::vector<const char*> shown{"binlist-embed", "--like", o.like.shown};
    std::vector<const PathChar*> paths{nullptr, nullptr, o.like.path};
    auto add = [&](const char* s, const PathChar* p) {
        shown.push_back(s);
        paths.push_back(p);
    };
#ifdef _WIN32
    static const wchar_t* const none = L"";
#else
    static const char* const none = "";
#endif
    if (o.expect_format != nullptr) {
        add("--expect-format", none);
        add(o.expect_format, none);
    }
    add("--symbol", none);
    add(symbol.c_str(), none);
    if (o.align != nullptr) {
        add("--align", none);
        add(o.align, none);
    }
    if (o.section != nullptr) {
        add("--section", none);
        add(o.section, none);
    }
    if (o.exported)
        add("--export", none);
    add("--object", none);
    add(o.object.shown, o.object.path);
    add("--", none);
    add(o.bytes.shown, o.bytes.path);
    paths[0] = none;
    paths[1] = none;
    shown.push_back(nullptr);
    paths.push_back(nullptr);
    return EmbedRun(static_cast<int>(shown.size() - 1), const_cast<char**>(shown.data()),
                    paths.data());
}

// Whether dest has come to name an output written before it (through a
// link that named no file when the names were checked); its message then.
bool NamesEarlierOutput(const GroupOptions& o, const NamedFile& dest)
{
    FileId id{}, earlier{};
    if (!PathIdentity(dest.path, id))
        return false;
    // In the order they are written.
    for (const NamedFile& out : {o.bytes, o.index_source, o.index_header, o.object, o.depfile}) {
        if (out.path == dest.path)
            return false;
        if (out.path != nullptr && PathIdentity(out.path, earlier) && earlier == id) {
            ConsoleLine({"Error: Destfile <", dest.shown, "> is named twice as an output."});
            return true;
        }
    }
    return false;
}

int Finish(const GroupOptions& o, const std::vector<GroupEntry>& entries,
           const std::vector<std::string>& directories, std::FILE* input)
{
    const FileName src{o.bytes.shown, o.bytes.path};
    int status = status_ready;
    if (o.depfile.path != nullptr) {
        std::string rule;
        if (!DepfileText(o, entries, directories, rule) || NamesEarlierOutput(o, o.depfile))
            return status_failed;
        status = EmitText({o.depfile.shown, o.depfile.path}, rule, input, group_file, src);
    }
    if (status == status_ready && o.stamp.path != nullptr && NamesEarlierOutput(o, o.stamp))
        status = status_failed;
    if (status == status_ready && o.stamp.path != nullptr) {
        constexpr std::string_view stamp = "binlist-embed: made\n";
        auto fill = [&](std::FILE* out) {
            return std::fwrite(stamp.data(), 1, stamp.size(), out) == stamp.size()
                       ? ListStatus::ok
                       : ListStatus::write_failed;
        };
        status =
            ReportOutput(WriteOutput(host_output_steps, o.stamp.path, input, stamp.size(), fill),
                         group_file, src, {o.stamp.shown, o.stamp.path});
    }
    return status;
}

}  // namespace

bool IsGroupRun(int argc, char** argv)
{
    bool group = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--" || arg == "--help" || arg == "--version")
            return false;
        group = group || arg == "--group" || arg.starts_with("--group=");
    }
    return group;
}

int GroupRun(int argc, char** argv, const PathChar* const* paths)
{
    GroupOptions o;
    if (!ParseGroup(argc, argv, paths, o))
        return status_usage;
    std::uint64_t align = 1;
    if (o.align != nullptr) {
        const std::string_view a = o.align;
        align = 0;
        if (a.size() <= 9 && a[0] != '0' &&
            a.find_first_not_of("0123456789") == std::string_view::npos)
            align = std::stoull(std::string(a));
        if (align == 0 || align > 268435456 || (align & (align - 1)) != 0) {
            (void)Usage({"--align ", a, " is not a power of two from 1 to 268435456"});
            return status_usage;
        }
    }
    std::vector<GroupEntry> entries;
    std::vector<std::string> directories;
    std::vector<FileId> directory_ids;
    if (!CollectGroup(o.source, entries, directories, directory_ids) ||
        !NameGroup(o.name, entries) || !CheckOutputs(o, entries, directory_ids))
        return status_failed;
    for (GroupEntry& e : entries) {
        std::FILE* const f = OpenEntry(o, e);
        if (f == nullptr)
            return status_failed;
        std::fclose(f);
    }
    const std::uint64_t total = Lay(entries, align, o.text);
    if (total > 2147483647) {
        ConsoleLine({"the bytes of group ", o.name, " would be ", std::to_string(total),
                     " bytes, more than 2147483647, the most one asset holds"});
        return status_failed;
    }
    // A file the run reads, which the output guard tells each output apart
    // from; for an empty group, a file of its own.
    std::FILE* const input = entries.empty() ? std::tmpfile() : OpenInput(entries[0].path.c_str());
    if (input == nullptr) {
        ConsoleLine({"Error while opening sourcefile <",
                     entries.empty() ? "a temporary file" : entries[0].shown.c_str(), ">."});
        return status_failed;
    }
    const GroupIndex index{o.name, &entries, total, o.text, o.exported};
    const FileName src{o.bytes.shown, o.bytes.path};
    int status = WriteBytes(o, entries, total, input);
    if (status == status_ready && o.index_source.path != nullptr)
        status = NamesEarlierOutput(o, o.index_source)
                     ? status_failed
                     : EmitText({o.index_source.shown, o.index_source.path}, IndexSourceText(index),
                                input, group_file, src);
    if (status == status_ready && o.index_header.path != nullptr)
        status = NamesEarlierOutput(o, o.index_header)
                     ? status_failed
                     : EmitText({o.index_header.shown, o.index_header.path}, GroupHeaderText(index),
                                input, group_file, src);
    if (status == status_ready && o.object.path != nullptr)
        status = NamesEarlierOutput(o, o.object) ? status_failed : WriteObject(o);
    if (status == status_ready)
        status = Finish(o, entries, directories, input);
    std::fclose(input);
    return status;
}
