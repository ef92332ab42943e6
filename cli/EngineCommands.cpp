// The engine's commands: convert and checksum.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "base/File.h"
#include "cli/CliCommon.h"
#include "cli/CliReport.h"
#include "cli/CommandTable.h"
#include "cli/ConvertReport.h"
#include "cli/SourceSurvey.h"
#include "convert/SourceFacts.h"
#include "convert/SourceCopy.h"
#include "engine/HxwConverter.h"
#include "engine/OperationTexts.h"
#include "image/ImageType.h"

namespace {
// The help text for convert; its rules match RunConvert's checks: --start and --end only together,
// and never with 4byte or 8byte.
std::string ConvertHelp() {
    return "usage: tessmark-cli convert SOURCE HXW [--type normal|720|4500|4byte|8byte] [--start HEX --end HEX]\n"
       "                                        [--json]\n"
       "\n"
       "Converts an Intel HEX or Motorola S-record file into an HXW image. Without --start/--end the\n"
       "image spans the source's data (Auto); with both it spans START..END (Manual, for normal, 720\n"
       "and 4500 only). Addresses are hexadecimal (at most 8 digits, an optional 0x). An earlier HXW\n"
       "file is replaced only on success. SOURCE \"-\" reads standard input; a pipe works too.\n"
       "\n"
       "After the result line it reports the image's address range, its size, its data bytes and its\n"
       "fill share; it warns on stderr when the image is at least 16 MiB and over 90 % fill (naming\n"
       "the data ranges and the --start/--end that crops to the largest) and when records of types\n"
       "the conversion does not know were left out. --json prints one JSON object instead.\n";
}

// The help text for checksum; its refusals match RunChecksum's: --start/--end with --kind sum, and
// --crc-init with any kind but crc.
std::string ChecksumHelp() {
    return "usage: tessmark-cli checksum HXW [--kind sum|ones|crc] [--crc-init HEX] [--start HEX --end HEX]\n"
           "                                 [--json]\n"
           "\n"
           "Computes the sum total (default), the one's complement of the sum total or the CRC of an HXW\n"
           "image, over its whole range or over START..END (one's complement and CRC; the sum total always\n"
           "covers the whole range, so --start/--end with --kind sum is refused). --crc-init gives the\n"
           "CRC's initial value (default 0, at most FFFF; with --kind crc only). --json prints one JSON\n"
           "object instead of the result line.\n";
}

// The strict readings of the option values.
std::string CheckAddress(const std::string& text) { return StrictHexProblem(text, 0xFFFFFFFF); }
// Used as the --crc-init check in the command table, like CheckAddress for the addresses: an empty
// string accepts the value, and any other text is the reason it was refused. The bound is FFFF, so
// 10000 is refused.
std::string CheckCrcInit(const std::string& text) { return StrictHexProblem(text, 0xFFFF); }

// A private file for the upper-half records of this run, in the system's temporary folder.
std::string PrivateUpperHalfPath(const std::string& hxw) {
    // The name joins 32 random bits with the low 32 bits of the steady clock's count, so separate
    // runs writing the same HXW get separate files. For example, 0x1a2b3c4d and 0x00ff0000 give
    // "tessmark-1a2b3c4d00ff0000-Hxw.tmp", 33 characters, well within the 64-byte buffer.
    std::random_device device;
    const auto now =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char name[64];
    std::snprintf(name, sizeof name, "tessmark-%08x%08llx-Hxw.tmp", static_cast<unsigned>(device()),
                  now & 0xFFFFFFFFull);
    // When there is no temporary folder, out.hxw gets "out.hxw.tessmark-…-Hxw.tmp" beside it.
    const std::string folder = hxw::TempFolderPath();
    // Without a temporary folder the file goes beside the output.
    if (folder.empty()) return hxw + "." + name;
    return hxw::WithFolderSeparator(folder) + name;
}

// "prog.hex:17: checksum 4C, expected 00" for a source defect, the bare reason otherwise.
std::string Detail(const HxwConverter& engine, const std::string& source) {
    // A nonzero DefectLine marks a defect at a line of the source, and the line is prefixed with
    // the name the user gave. Zero means the failure has no line, so only the reason is returned.
    if (engine.DefectLine)
        return source + ":" + std::to_string(engine.DefectLine) + ": " + engine.DefectDetail;
    return engine.DefectDetail;
}

// The command line's names of the types, in the model's order.
struct TypeOption {
    const char* name;
    HxwFileType type;
};
// TypeName and ParseType both scan this table, so a type's name and the text that selects it
// always agree.
constexpr TypeOption kTypeOptions[] = {{"normal", HxwFileType::Normal},
                                       {"720", HxwFileType::Series720},
                                       {"4500", HxwFileType::Series4500},
                                       {"4byte", HxwFileType::Byte4Mode},
                                       {"8byte", HxwFileType::Byte8Mode}};

// Any type not found in the table is named "normal", the same type RunConvert falls back to.
const char* TypeName(HxwFileType type) {
    for (const TypeOption& option : kTypeOptions)
        if (option.type == type) return option.name;
    return "normal";
}

// Declared ahead of its definition because CheckType, below, calls it.
bool ParseType(const std::string& text, HxwFileType& type);

// Parses into a value that is thrown away; only whether the text parses matters for the check.
std::string CheckType(const std::string& text) {
    HxwFileType type;
    return ParseType(text, type) ? std::string() : "'" + text + "' is not a type: normal, 720, 4500, 4byte or 8byte";
}

struct KindOption {
    const char* name;
    CheckSumKind kind;
};
// RunChecksum indexes this array with the CheckSumKind value to name the kind in the report, so
// the entries must stay in the order of that enum's values.
constexpr KindOption kKindOptions[] = {
    {"sum", CheckSumKind::SumTotal}, {"ones", CheckSumKind::OnesComplement}, {"crc", CheckSumKind::Crc}};

// An exact, case-sensitive match, unlike ParseType: "CRC" is refused while "NORMAL" is taken.
std::string CheckKind(const std::string& text) {
    for (const KindOption& k : kKindOptions)
        if (text == k.name) return {};
    return "'" + text + "' is not a kind: sum, ones or crc";
}

// Any text that matches no entry gives SumTotal, the default kind.
CheckSumKind KindOf(const std::string& text) {
    for (const KindOption& k : kKindOptions)
        if (text == k.name) return k.kind;
    return CheckSumKind::SumTotal;
}

// Folds only ASCII capitals to lower case before the table lookup, so "4BYTE" and "Normal" both
// match.
bool ParseType(const std::string& text, HxwFileType& type) {
    std::string t;
    for (char c : text) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const TypeOption& option : kTypeOptions) {
        if (t == option.name) {
            type = option.type;
            return true;
        }
    }
    return false;
}

// Checks the option combinations, copies a read-once source when needed, and converts through a
// private upper-half file. It then prints the result line and reports the image.
int RunConvert(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    HxwFileType type = HxwFileType::Normal;
    // If ParseType rejects the text, type keeps Normal.
    if (args.Has("type")) ParseType(args.Get("type"), type);
    if (args.Has("start") != args.Has("end")) return UsageError("--start and --end go together");
    const bool manual = args.Has("start");
    // ManualAllowed gates the Manual domain by type; help names 4byte and 8byte as the refused
    // ones.
    if (manual && !hxw::ManualAllowed(type)) return UsageError("--start/--end do not apply to 4byte and 8byte");
    uint32_t start = 0, end = 0;
    // Only the parsed value is used here; the problem text is dropped.
    StrictHexProblem(args.Get("start"), 0xFFFFFFFF, &start);
    StrictHexProblem(args.Get("end"), 0xFFFFFFFF, &end);

    const std::string& source = args.positional[0];
    const std::string& hxw = args.positional[1];
    Json& fields = report.Fields();
    fields["source"] = source;
    fields["hxw"] = hxw;
    fields["type"] = TypeName(type);
    fields["domain"] = manual ? "manual" : "auto";
    // Standard input ("-"), a pipe or a device can be read only once; the conversion's passes
    // read it from one copy.
    const bool fromStdin = source == "-";
    const std::string shown = fromStdin ? "(standard input)" : source;
    hxw::SourceCopy copy;
    // Only standard input and paths of kind Other are copied first. Regular files are read in
    // place, and from then names the copy's path only when one was made.
    if (fromStdin || hxw::KindOf(source) == hxw::PathKind::Other) {
        if (const uint32_t code = fromStdin ? copy.CopyFrom(stdin) : copy.CopyFrom(source))
            return ReportFailure(code, copy.Problem());
    }
    const std::string& from = copy.Path().empty() ? source : copy.Path();
    HxwConverter engine;
    const std::string upper = PrivateUpperHalfPath(hxw);
    engine.SetUpperHalfPath(upper);
    uint32_t code;
    // What the report says of the source comes from the conversion's own reading of it.
    hxw::SourceFacts facts;
    // Must be set before CreateHxwFile, because the facts are filled during the conversion's own
    // reading and then feed SurveyOf.
    engine.CollectSourceFacts(&facts);
    {
        // Scoped so the progress display ends before the result line or failure is printed.
        TerminalProgress progress("converting");
        code = engine.CreateHxwFile(from, hxw, type, manual ? DomainMode::Manual : DomainMode::Auto, start, end,
                                    progress);
    }
    hxw::RemoveFile(upper);
    // Failures name the source as the user sees it: "(standard input)" for "-", never the path of
    // the copy.
    if (code) return ReportFailure(code, Detail(engine, shown));
    const std::string line = texts::Converted(FileNamePart(hxw)) + texts::SumLine(type, engine.LastCheckSum);
    Say("%s\n", line.c_str());
    report.Result(0, line);
    fields["checksum"] = Hex4(engine.LastCheckSum);
    // Types with an upper half report their checksum as a data sum; the rest report a plain sum.
    fields["checksum_kind"] = hxw::HasUpperHalf(type) ? "datasum" : "sum";
    const SourceSurvey survey = SurveyOf(facts);
    ReportConversion(shown, hxw, type, engine, &survey);
    return kExitOk;
}

// Checks the option combinations, runs the engine's checksum with progress, and words the result
// by kind.
int RunChecksum(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    const CheckSumKind kind = KindOf(args.Get("kind"));
    if (args.Has("start") != args.Has("end")) return UsageError("--start and --end go together");
    const bool manual = args.Has("start");
    // The sum total always covers the whole range: a domain given with it would go unused.
    if (manual && kind == CheckSumKind::SumTotal)
        return UsageError("--start/--end do not apply to --kind sum, which always covers the whole range");
    if (args.Has("crc-init") && kind != CheckSumKind::Crc) return UsageError("--crc-init applies to --kind crc only");
    uint32_t start = 0, end = 0, crcInit = 0;
    StrictHexProblem(args.Get("start"), 0xFFFFFFFF, &start);
    StrictHexProblem(args.Get("end"), 0xFFFFFFFF, &end);
    StrictHexProblem(args.Get("crc-init"), 0xFFFF, &crcInit);

    const std::string& path = args.positional[0];
    Json& fields = report.Fields();
    fields["path"] = path;
    // Relies on kKindOptions following CheckSumKind's order.
    fields["kind"] = kKindOptions[static_cast<uint8_t>(kind)].name;
    fields["domain"] = manual ? "manual" : "auto";
    if (manual) {
        fields["start"] = Hex8(start);
        fields["end"] = Hex8(end);
    }
    if (kind == CheckSumKind::Crc) fields["crc_init"] = Hex4(crcInit);
    HxwConverter engine;
    uint32_t code;
    {
        TerminalProgress progress("checking");
        engine.SetCheckSumProgress(&progress);
        code = engine.CheckSumFile(path, static_cast<uint8_t>(kind), crcInit, manual, start, end);
        engine.SetCheckSumProgress(nullptr);
    }
    if (code) return ReportFailure(code);
    // Each kind's line is printed from the low 16 bits of LastCheckSum.
    const unsigned value = engine.LastCheckSum;
    std::string line;
    if (kind == CheckSumKind::Crc) {
        line = texts::CrcLine(uint16_t(value));
    } else if (kind == CheckSumKind::OnesComplement) {
        line = texts::OnesComplementLine(uint16_t(value));
    } else {
        // The word follows the file's own type: the series images carry a data sum.
        HxwHeaderInfo info;
        ReadHxwHeaderInfo(path, info);
        line = texts::SumLine(hxw::FileTypeOfHeader(info.Type).value_or(HxwFileType::Normal), uint16_t(value));
    }
    Say("%s\n", line.c_str());
    // The report's result text leaves out the first two characters of the printed line.
    report.Result(0, line.substr(2));
    fields["checksum"] = Hex4(value);
    return kExitOk;
}
}  // namespace

// positional[0] and positional[1] in RunConvert are SOURCE and HXW, in the order listed here.
const CliCommandEntry kConvertCommand{
    .name = "convert",
    .summary = "convert an Intel HEX or S-record source into an HXW image",
    .positionals = {{"SOURCE"}, {"HXW"}},
    .positionalProblem = "convert needs SOURCE and HXW",
    .options = {{.name = "--type",
                 .value = "TYPE",
                 .about = "the image type",
                 .choices = {"normal", "720", "4500", "4byte", "8byte"},
                 .check = CheckType},
                {.name = "--start", .value = "HEX", .about = "the first address (Manual)", .check = CheckAddress},
                {.name = "--end", .value = "HEX", .about = "the last address (Manual)", .check = CheckAddress}},
    .help = ConvertHelp,
    .run = RunConvert};

// RunChecksum reads its single HXW as positional[0]; each option's check runs its value through
// the strict readings above.
const CliCommandEntry kChecksumCommand{
    .name = "checksum",
    .summary = "sum total, one's complement or CRC of an HXW image",
    .positionals = {{"HXW"}},
    .positionalProblem = "checksum needs one HXW file",
    .options = {{.name = "--kind",
                 .value = "KIND",
                 .about = "sum total, one's complement or CRC",
                 .choices = {"sum", "ones", "crc"},
                 .check = CheckKind},
                {.name = "--crc-init", .value = "HEX", .about = "the CRC's initial value", .check = CheckCrcInit},
                {.name = "--start", .value = "HEX", .about = "the first address summed", .check = CheckAddress},
                {.name = "--end", .value = "HEX", .about = "the last address summed", .check = CheckAddress}},
    .help = ChecksumHelp,
    .run = RunChecksum};
