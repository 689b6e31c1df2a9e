#include "tool.hpp"

#include <cstdio>
#ifdef _WIN32
#include <cwchar>
#endif
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "cli.hpp"
#include "console.hpp"
#include "depfile.hpp"
#include "emit.hpp"
#include "exeheader.hpp"
#include "grouprun.hpp"
#include "header.hpp"
#include "inputkind.hpp"
#include "output.hpp"
#include "probe.hpp"
#include "run.hpp"
#include "signals.hpp"
#include "toolversion.hpp"
#include "writers.hpp"

namespace {

// The probe as the messages of an output name it.
const InputKind probe_input = {
    .noun = "probe",
    .size_message = "",
    .min_length = 0,
    .header_step = nullptr,
};

const InputKind& KindOf(const AssetOptions& a)
{
    return a.image ? mz_executable : plain_file;
}

FileName Named(NamedFile f)
{
    return {f.shown, f.path};
}

bool Print(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}

int Printed(std::string_view text)
{
    if (Print(text))
        return status_ready;
    ConsoleLine({"Error while writing standard output."});
    return status_failed;
}

// The path with "." components and repeated separators left out (on
// Windows, whose names are not case-sensitive, in lowercase ASCII), to
// find one output named twice before either exists.
std::string Plain(std::string_view path)
{
    std::string plain;
    std::size_t k = 0;
    while (k < path.size()) {
        const std::size_t end = path.find_first_of("/\\", k);
        const std::string_view part =
            path.substr(k, end == std::string_view::npos ? std::string_view::npos : end - k);
        if (part != "." && !(part.empty() && k > 0)) {
#ifdef _WIN32
            for (const char c : part)
                plain += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
#else
            plain += part;
#endif
            if (end != std::string_view::npos)
                plain += '/';
        }
        if (end == std::string_view::npos)
            break;
        k = end + 1;
    }
    return plain;
}

// A file the run names: an output or an input, with its identity where
// it exists, and otherwise that of the directory it would be made in and
// its last name there, so that two spellings of one new file are found.
struct RunFile {
    FileName file;
    const InputKind* kind;  // an input's kind; nullptr for an output
    std::string plain;
    bool known;
    FileId id;
    bool directory_known;
    FileId directory;
    std::basic_string<PathChar> last;
};

RunFile RunFileOf(FileName file, const InputKind* kind)
{
    RunFile n{file, kind, Plain(file.shown), false, {}, false, {}, {}};
    n.known = PathIdentity(file.path, n.id);
    if (n.known)
        return n;
    const std::basic_string<PathChar> path = file.path;
#ifdef _WIN32
    const std::size_t slash = path.find_last_of(L"/\\:");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    n.last = slash == std::basic_string<PathChar>::npos ? path : path.substr(slash + 1);
    std::basic_string<PathChar> directory(1, '.');
    if (slash != std::basic_string<PathChar>::npos) {
        directory = path.substr(0, slash + 1);
        directory += '.';
    }
    n.directory_known = !n.last.empty() && PathIdentity(directory.c_str(), n.directory);
    return n;
}

// Whether two names are one file: by name, by the file's identity, or as
// one name in one directory where neither file exists yet.
bool SameRunFile(const RunFile& a, const RunFile& b)
{
    if (a.plain == b.plain || (a.known && b.known && a.id == b.id))
        return true;
#ifdef _WIN32
    const bool same_last = _wcsicmp(a.last.c_str(), b.last.c_str()) == 0;
#else
    const bool same_last = a.last == b.last;
#endif
    return !a.known && !b.known && a.directory_known && b.directory_known &&
           a.directory == b.directory && same_last;
}

// The outputs this run has written, or found as they would be written:
// a later output that has come to be one of them (through a link that
// named no file when the names were checked) is refused, not written over
// the other.
struct WrittenOutput {
    FileName file;
    FileId id;
};
std::vector<WrittenOutput> written_outputs;

bool NotWrittenYet(FileName dest)
{
    FileId id;
    if (!PathIdentity(dest.path, id))
        return true;
    for (const WrittenOutput& w : written_outputs) {
        if (w.id == id) {
            ConsoleLine({"Error: Destfile <", dest.shown,
                         "> is named twice as an output (also as <", w.file.shown, ">)."});
            return false;
        }
    }
    return true;
}

// Emit's status, with the output remembered when it was written.
int Wrote(FileName dest, int status)
{
    FileId id;
    if (status == status_ready && PathIdentity(dest.path, id))
        written_outputs.push_back({dest, id});
    return status;
}

// The checks on the names before anything is written: two outputs that
// are one file, an output that is an input, a name the dependency file
// cannot carry.
bool CheckNames(const ToolOptions& o)
{
    std::vector<RunFile> outputs;
    std::vector<RunFile> inputs;
    if (o.like.path != nullptr)
        inputs.push_back(RunFileOf(Named(o.like), &probe_input));
    for (const AssetOptions& a : o.assets) {
        inputs.push_back(RunFileOf(Named(a.input), &KindOf(a)));
        if (a.header.path != nullptr)
            outputs.push_back(RunFileOf(Named(a.header), nullptr));
        if (a.object.path != nullptr)
            outputs.push_back(RunFileOf(Named(a.object), nullptr));
    }
    if (o.depfile.path != nullptr)
        outputs.push_back(RunFileOf(Named(o.depfile), nullptr));
    if (o.stamp.path != nullptr)
        outputs.push_back(RunFileOf(Named(o.stamp), nullptr));
    const auto same = SameRunFile;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (same(outputs[i], outputs[j])) {
                ConsoleLine({"Error: Destfile <", outputs[i].file.shown,
                             "> is named twice as an "
                             "output (also as <",
                             outputs[j].file.shown, ">)."});
                return false;
            }
        }
        for (const RunFile& in : inputs) {
            if (same(outputs[i], in)) {
                (void)ReportOutput(OutputStatus::same_file, *in.kind, in.file, outputs[i].file);
                return false;
            }
        }
    }
    if (o.depfile.path == nullptr)
        return true;
    for (const RunFile& out : outputs) {
        if (const std::string_view why = DepfileRefusal(out.file.shown, true); !why.empty()) {
            ConsoleLine({"the output <", out.file.shown,
                         "> cannot be named in the dependency file: its name ", why});
            return false;
        }
    }
    for (const RunFile& in : inputs) {
        if (const std::string_view why = DepfileRefusal(in.file.shown, false); !why.empty()) {
            ConsoleLine({"the input <", in.file.shown,
                         "> cannot be named in the dependency file: its name ", why});
            return false;
        }
    }
    return true;
}

std::string_view FormatName(ObjectFormat f)
{
    switch (f) {
    case ObjectFormat::elf:
        return "an ELF";
    case ObjectFormat::coff:
        return "a COFF";
    case ObjectFormat::macho:
        return "a Mach-O";
    }
    return {};
}

// What the probe's format can express of each asset's options.
bool CheckPlacement(const ToolOptions& o, const Target& t)
{
    for (const AssetOptions& a : o.assets) {
        if (a.object.path == nullptr)
            continue;
        if (a.align > MaxAlign(t.format)) {
            const std::string most = std::to_string(MaxAlign(t.format));
            ConsoleLine({"--align ", std::to_string(a.align), " of INPUT ", a.input.shown,
                         " is more than ", FormatName(t.format), " object can give (at most ", most,
                         ")"});
            return false;
        }
        if (a.section == nullptr)
            continue;
        const std::string_view section = a.section;
        const std::size_t comma = section.find(',');
        if (t.format == ObjectFormat::macho) {
            if (comma == std::string_view::npos || comma > 16 || section.size() - comma - 1 > 16) {
                ConsoleLine({"--section ", section, " of INPUT ", a.input.shown,
                             " is no Mach-O section: a segment and a section of at most 16 "
                             "characters each, as __DATA,name"});
                return false;
            }
        } else if (comma != std::string_view::npos) {
            ConsoleLine({"--section ", section, " of INPUT ", a.input.shown,
                         " names a Mach-O segment and section, but the probe is ",
                         FormatName(t.format), " object"});
            return false;
        }
    }
    return true;
}

// One asset: the checks on its input, then its header and its object.
int EmbedAsset(const AssetOptions& a, const Target* target)
{
    const InputKind& kind = KindOf(a);
    const FileName src = Named(a.input);
    std::FILE* const input = OpenCheckedInput(kind, host_file_questions, src);
    if (input == nullptr)
        return status_failed;
    int status = status_failed;
    std::int32_t length = 0;
    const long data_start = [&] {
        if (!CheckInput(kind, host_file_questions, input, src.shown, length))
            return -1L;
        if (a.header.path != nullptr &&
            !CheckOutputName(kind, host_file_questions, input, src, Named(a.header)))
            return -1L;
        if (a.object.path != nullptr &&
            !CheckOutputName(kind, host_file_questions, input, src, Named(a.object)))
            return -1L;
        const long at = std::ftell(input);
        if (at < 0)
            ReadErrorLine(kind.noun, src.shown);
        return at;
    }();
    if (data_start < 0) {
        std::fclose(input);
        return status_failed;
    }
    if (length == 0) {
        ConsoleLine({"the image of ", src.shown,
                     " is empty (its header is the whole file); an "
                     "empty array is not standard C, so it is not embedded."});
        std::fclose(input);
        return status_failed;
    }
    const auto bytes = static_cast<std::uint64_t>(length);
    status = status_ready;
    if (a.header.path != nullptr) {
        const std::string guard = HeaderGuard(a.header.shown);
        const HeaderSpec spec = {
            .symbol = a.symbol,
            .input = src.shown,
            .guard = guard,
            .length = bytes + (a.text ? 1 : 0),
            .align = a.align,
            .exported = a.exported,
            .text = a.text,
        };
        status = NotWrittenYet(Named(a.header))
                     ? Wrote(Named(a.header),
                             EmitText(Named(a.header), HeaderText(spec), input, kind, src))
                     : status_failed;
    }
    if (status == status_ready && a.object.path != nullptr) {
        static ObjectPlan plan;
        const AssetSpec spec = {
            .symbol = a.symbol,
            .length = bytes,
            .text = a.text,
            .align = a.align == 0 ? 1 : a.align,
            .section = a.section == nullptr ? std::string_view{} : a.section,
            .exported = a.exported,
        };
        if (!NotWrittenYet(Named(a.object))) {
            status = status_failed;
        } else if (!PlanObject(*target, spec, plan)) {
            ConsoleLine({"the object of ", src.shown,
                         " cannot be written: its names are too "
                         "long for binlist-embed's tables"});
            status = status_failed;
        } else {
            status = Wrote(Named(a.object),
                           EmitObject(Named(a.object), plan, input, data_start, kind, src));
        }
    }
    std::fclose(input);
    return status;
}

// The dependency file: every output, the stamp's too, on every input.
std::string DepfileText(const ToolOptions& o)
{
    std::string rule;
    auto add = [&](const NamedFile& f) {
        if (f.path == nullptr)
            return;
        if (!rule.empty())
            rule += " \\\n ";
        AppendDepfilePath(rule, f.shown);
    };
    for (const AssetOptions& a : o.assets) {
        add(a.object);
        add(a.header);
    }
    add(o.stamp);
    // A run that only checks its inputs: the rule's target is the
    // dependency file itself.
    if (rule.empty())
        add(o.depfile);
    rule += ":";
    for (const AssetOptions& a : o.assets) {
        rule += " \\\n ";
        AppendDepfilePath(rule, a.input.shown);
    }
    if (o.like.path != nullptr) {
        rule += " \\\n ";
        AppendDepfilePath(rule, o.like.shown);
    }
    rule += "\n";
    return rule;
}

int Finish(const ToolOptions& o)
{
    if (o.depfile.path == nullptr && o.stamp.path == nullptr)
        return status_ready;
    // The guard tells each output apart from the input it watches, the one
    // opened last: the first asset's, opened again.
    const InputKind& kind = KindOf(o.assets[0]);
    const FileName src = Named(o.assets[0].input);
    std::FILE* const read = OpenCheckedInput(kind, host_file_questions, src);
    if (read == nullptr)
        return status_failed;
    int status = status_ready;
    if (o.depfile.path != nullptr)
        status = NotWrittenYet(Named(o.depfile))
                     ? Wrote(Named(o.depfile),
                             EmitText(Named(o.depfile), DepfileText(o), read, kind, src))
                     : status_failed;
    if (status == status_ready && o.stamp.path != nullptr && !NotWrittenYet(Named(o.stamp)))
        status = status_failed;
    if (status == status_ready && o.stamp.path != nullptr) {
        // Written on every run, whatever it held: its time is the news.
        constexpr std::string_view stamp = "binlist-embed: made\n";
        auto fill = [&](std::FILE* out) {
            return std::fwrite(stamp.data(), 1, stamp.size(), out) == stamp.size()
                       ? ListStatus::ok
                       : ListStatus::write_failed;
        };
        status =
            ReportOutput(WriteOutput(host_output_steps, o.stamp.path, read, stamp.size(), fill),
                         kind, src, Named(o.stamp));
    }
    std::fclose(read);
    return status;
}

// Opens and reads the object named by file; nullptr after the message.
std::FILE* OpenProbe(NamedFile file, Target& target)
{
    std::FILE* const f = OpenOtherFile(file.path);
    if (f == nullptr) {
        ConsoleLine({"Error while opening probe <", file.shown, ">."});
        return nullptr;
    }
    // An object is read at offsets; a FIFO is none, and a read of it could
    // wait for ever.
    if (std::fseek(f, 0, SEEK_END) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        ConsoleLine({"Error while reading probe <", file.shown, ">."});
        std::fclose(f);
        return nullptr;
    }
    if (!ReadProbe(f, file.shown, target)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

int Embed(const ToolOptions& o)
{
    static Target target;
    std::FILE* probe = nullptr;
    if (o.like.path != nullptr) {
        probe = OpenProbe(o.like, target);
        if (probe == nullptr)
            return status_failed;
        if (o.expect_format != nullptr && std::string_view(target.kind) != o.expect_format) {
            ConsoleLine({"the probe <", o.like.shown, "> is an object of kind ", target.kind,
                         ", but the build was configured for ", o.expect_format,
                         ": the compiler or its flags changed since; configure the build "
                         "again"});
            std::fclose(probe);
            return status_failed;
        }
    }
    int status = status_failed;
    if ((probe == nullptr || CheckPlacement(o, target)) && CheckNames(o)) {
        status = status_ready;
        for (const AssetOptions& a : o.assets) {
            status = EmbedAsset(a, probe != nullptr ? &target : nullptr);
            if (status == status_ready)
                continue;
            // Of many, the one the message was about: not every message
            // names its input.
            if (o.assets.size() > 1)
                ConsoleLine({"stopped at INPUT ", a.input.shown, " (--symbol ", a.symbol, ")"});
            break;
        }
        if (status == status_ready)
            status = Finish(o);
    }
    if (probe != nullptr)
        std::fclose(probe);
    return status;
}

int FormatOf(NamedFile file)
{
    static Target target;
    std::FILE* const f = OpenProbe(file, target);
    if (f == nullptr)
        return status_failed;
    std::fclose(f);
    return Printed(std::string(target.kind) + "\n");
}

}  // namespace

int EmbedRun(int argc, char** argv, const PathChar* const* paths)
{
    ConsoleToErrorStream("binlist-embed: ");
    SetRunSignals();
    if (IsGroupRun(argc, argv))
        return GroupRun(argc, argv, paths);
    ToolOptions options;
    if (!ParseCommandLine(argc, argv, paths, options))
        return status_usage;
    switch (options.command) {
    case Command::help:
        return Printed(help_text);
    case Command::version:
        return Printed(std::string(tool_version) + "\n");
    case Command::print_probe_source:
        return Printed(probe_source);
    case Command::format_of:
        return FormatOf(options.like);
    case Command::run:
        break;
    }
    return Embed(options);
}

#ifdef _WIN32
int EmbedRunWide(int argc, wchar_t** argv)
{
    SetRunSignals();
    int shown = 0;
    char** const args = ShownArguments(argc, argv, shown);
    return EmbedRun(shown, args, argv);
}
#endif
