#include "cli.hpp"

#include <string_view>

#include "cname.hpp"
#include "console.hpp"
#include "target.hpp"

const char* const help_text =
    "Usage: binlist-embed [--like OBJECT] [--expect-format KIND] [--depfile FILE]\n"
    "                     [--stamp FILE] { [ASSET OPTION]... INPUT }...\n"
    "       binlist-embed --help | --version | --print-probe-source | --format-of OBJECT\n"
    "       binlist-embed --group NAME --dir DIR [GROUP OPTION]... --bytes FILE\n"
    "Writes, for each INPUT, a header declaring its bytes as a C array and an object\n"
    "file defining them, of the kind of the object OBJECT (the probe).\n"
    "\n"
    "  --like OBJECT         write objects of the kind of OBJECT (of its format,\n"
    "                        processor, flags, notes and C ABI)\n"
    "  --expect-format KIND  stop unless OBJECT is of kind KIND (see --format-of)\n"
    "  --depfile FILE        write a make-style dependency file of every output and input\n"
    "  --stamp FILE          write FILE after a run that succeeds\n"
    "\n"
    "Asset options, for the next INPUT alone:\n"
    "  --symbol C_NAME       the C name of the array (required); C_NAME_size is its length\n"
    "  --image               the image of a single-segment MZ executable, after its header\n"
    "  --text                a 0 after the bytes, in the array but not in its length\n"
    "  --align N             align the array to N bytes, a power of two\n"
    "  --section NAME        put the array in section NAME (Mach-O: SEGMENT,SECTION)\n"
    "  --export              for the users of a shared library the object is linked into\n"
    "  --header FILE         write the header declaring the array to FILE\n"
    "  --object FILE         write the object defining the array to FILE (needs --like)\n"
    "\n"
    "  --print-probe-source  print the C source of the probe\n"
    "  --format-of OBJECT    print the kind of OBJECT, as --expect-format takes it\n"
    "  --help                print this help\n"
    "  --version             print the version\n"
    "\n"
    "Silent on success; exit status 0 on success, 1 on a failure, 2 on a usage error.\n";

namespace {

enum class Opt : std::uint8_t {
    like,
    expect_format,
    depfile,
    stamp,
    symbol,
    image,
    text,
    align,
    section,
    exported,
    header,
    object,
    help,
    version,
    print_probe_source,
    format_of,
};

struct OptionSpec {
    std::string_view name;
    Opt opt;
    bool takes_value;
};

constexpr OptionSpec option_specs[] = {
    {"like", Opt::like, true},
    {"expect-format", Opt::expect_format, true},
    {"depfile", Opt::depfile, true},
    {"stamp", Opt::stamp, true},
    {"symbol", Opt::symbol, true},
    {"image", Opt::image, false},
    {"text", Opt::text, false},
    {"align", Opt::align, true},
    {"section", Opt::section, true},
    {"export", Opt::exported, false},
    {"header", Opt::header, true},
    {"object", Opt::object, true},
    {"help", Opt::help, false},
    {"version", Opt::version, false},
    {"print-probe-source", Opt::print_probe_source, false},
    {"format-of", Opt::format_of, true},
};

bool Usage(std::initializer_list<std::string_view> pieces)
{
    ConsoleLine(pieces);
    ConsoleLine({"Try 'binlist-embed --help' for more information."});
    return false;
}

// The value of --align: a power of two from 1 to 268435456, or 0.
std::uint64_t Alignment(std::string_view text)
{
    if (text.empty() || text.size() > 9 || text[0] == '0')
        return 0;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n <= 268435456 && (n & (n - 1)) == 0 ? n : 0;
}

constexpr bool IsSectionStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
}

constexpr bool IsSectionChar(char c)
{
    return IsSectionStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// A section name: a letter, '_' or '.', then letters, digits, '_', '.' or
// '$'; for Mach-O two of them, the segment's and the section's, joined by
// a comma.
bool IsSectionName(std::string_view name)
{
    const std::size_t comma = name.find(',');
    const std::string_view first = name.substr(0, comma);
    auto word = [](std::string_view w) {
        if (w.empty() || w.size() > max_section_length || !IsSectionStart(w[0]))
            return false;
        for (const char c : w) {
            if (!IsSectionChar(c))
                return false;
        }
        return true;
    };
    if (!word(first))
        return false;
    return comma == std::string_view::npos || word(name.substr(comma + 1));
}

// Whether any of an asset's options has been given.
bool AnyGiven(const AssetOptions& a)
{
    return a.symbol != nullptr || a.image || a.text || a.exported || a.align != 0 ||
           a.section != nullptr || a.header.path != nullptr || a.object.path != nullptr;
}

// The checks on one asset once its INPUT is read.
bool CheckAsset(const AssetOptions& a)
{
    if (a.symbol == nullptr)
        return Usage({"INPUT ", a.input.shown, " has no --symbol"});
    if (const std::string_view why = SymbolRefusal(a.symbol); !why.empty())
        return Usage({"--symbol ", a.symbol, " ", why});
    return true;
}

// Two assets whose C names meet: the arrays, or an array and a size.
bool CheckNames(const ToolOptions& options)
{
    const std::vector<AssetOptions>& assets = options.assets;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const std::string_view a = assets[i].symbol;
        for (std::size_t j = i + 1; j < assets.size(); ++j) {
            const std::string_view b = assets[j].symbol;
            if (a == b)
                return Usage({"--symbol ", a, " is given to two INPUTs: ", assets[i].input.shown,
                              " and ", assets[j].input.shown});
            const bool a_is_size =
                a.size() == b.size() + 5 && a.starts_with(b) && a.ends_with("_size");
            const bool b_is_size =
                b.size() == a.size() + 5 && b.starts_with(a) && b.ends_with("_size");
            if (a_is_size || b_is_size)
                return Usage({"the C name ", a_is_size ? a : b, " would be both the array of ",
                              a_is_size ? assets[i].input.shown : assets[j].input.shown,
                              " and the size of ",
                              a_is_size ? assets[j].input.shown : assets[i].input.shown});
        }
    }
    return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, const PathChar* const* paths, ToolOptions& options)
{
    options = {};
    options.command = Command::run;
    AssetOptions pending{};
    bool only_options = false;  // after "--", every argument is an INPUT
    bool help = false, version = false, probe_source = false;
    int given = 0;  // the arguments other than --help and --version
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!only_options && arg == "--") {
            only_options = true;
            continue;
        }
        if (only_options || arg.size() < 2 || arg[0] != '-') {
            pending.input = {argv[i], paths[i]};
            if (!CheckAsset(pending))
                return false;
            options.assets.push_back(pending);
            pending = {};
            ++given;
            continue;
        }
        if (!arg.starts_with("--"))
            return Usage({"unknown option ", arg});
        const std::size_t equals = arg.find('=');
        const std::string_view name =
            arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : option_specs) {
            if (s.name == name)
                spec = &s;
        }
        if (spec == nullptr)
            return Usage({"unknown option --", name});
        NamedFile value{nullptr, nullptr};
        if (equals != std::string_view::npos) {
            if (!spec->takes_value)
                return Usage({"option --", name, " takes no value"});
            // The option's name is ASCII: the value begins at the same
            // index of the path as of the argument shown.
            value = {argv[i] + equals + 1, paths[i] + equals + 1};
        } else if (spec->takes_value) {
            if (i + 1 == argc)
                return Usage({"option --", name, " needs a value"});
            ++i;
            value = {argv[i], paths[i]};
        }
        if (spec->takes_value && value.shown[0] == '\0')
            return Usage({"option --", name, " needs a value that is not empty"});
        auto once = [&](bool already) {
            return !already || Usage({"option --", name, " is given twice",
                                      spec->opt >= Opt::symbol ? " for one INPUT" : ""});
        };
        switch (spec->opt) {
        case Opt::like:
            if (!once(options.like.path != nullptr))
                return false;
            options.like = value;
            break;
        case Opt::expect_format:
            if (!once(options.expect_format != nullptr))
                return false;
            options.expect_format = value.shown;
            break;
        case Opt::depfile:
            if (!once(options.depfile.path != nullptr))
                return false;
            options.depfile = value;
            break;
        case Opt::stamp:
            if (!once(options.stamp.path != nullptr))
                return false;
            options.stamp = value;
            break;
        case Opt::symbol:
            if (!once(pending.symbol != nullptr))
                return false;
            pending.symbol = value.shown;
            break;
        case Opt::image:
            if (!once(pending.image))
                return false;
            pending.image = true;
            break;
        case Opt::text:
            if (!once(pending.text))
                return false;
            pending.text = true;
            break;
        case Opt::exported:
            if (!once(pending.exported))
                return false;
            pending.exported = true;
            break;
        case Opt::align:
            if (!once(pending.align != 0))
                return false;
            pending.align = Alignment(value.shown);
            if (pending.align == 0)
                return Usage(
                    {"--align ", value.shown, " is not a power of two from 1 to 268435456"});
            break;
        case Opt::section:
            if (!once(pending.section != nullptr))
                return false;
            if (!IsSectionName(value.shown))
                return Usage({"--section ", value.shown,
                              " is not a section name: a letter, '_' or '.', then letters, "
                              "digits, '_', '.' or '$' (and for Mach-O, a segment and a "
                              "section: __DATA,name)"});
            pending.section = value.shown;
            break;
        case Opt::header:
            if (!once(pending.header.path != nullptr))
                return false;
            pending.header = value;
            break;
        case Opt::object:
            if (!once(pending.object.path != nullptr))
                return false;
            pending.object = value;
            break;
        case Opt::help:
            help = true;
            continue;
        case Opt::version:
            version = true;
            continue;
        case Opt::print_probe_source:
            probe_source = true;
            break;
        case Opt::format_of:
            if (options.command == Command::format_of)
                return Usage({"option --format-of is given twice"});
            options.command = Command::format_of;
            options.like = value;
            break;
        }
        ++given;
    }
    if (help) {
        options.command = Command::help;
        return true;
    }
    if (version) {
        options.command = Command::version;
        return true;
    }
    if (probe_source) {
        if (given != 1)
            return Usage({"--print-probe-source takes no other argument"});
        options.command = Command::print_probe_source;
        return true;
    }
    if (options.command == Command::format_of) {
        if (given != 1)
            return Usage({"--format-of takes no other argument"});
        return true;
    }
    if (AnyGiven(pending))
        return Usage({"asset options after the last INPUT: each applies to the INPUT after it"});
    if (options.assets.empty())
        return Usage({"no INPUT given"});
    if (options.expect_format != nullptr && options.like.path == nullptr)
        return Usage({"--expect-format needs --like OBJECT, the probe whose kind it names"});
    for (const AssetOptions& a : options.assets) {
        if (a.object.path != nullptr && options.like.path == nullptr)
            return Usage({"--object ", a.object.shown,
                          " needs --like OBJECT, the object whose kind it is written in"});
    }
    return CheckNames(options);
}
