// tessmark-cli inspect HXW: what an image file holds and whether it is consistent.
#include <cstdio>

#include "base/Format.h"
#include "cli/CliCommon.h"
#include "cli/CliReport.h"
#include "cli/CommandTable.h"
#include "cli/HxwInspection.h"
#include "image/ImageType.h"

namespace {
// Help text for the inspect command, returned whole each time it is asked for; it names 04h and
// 08h as the unit marks for the two word modes and 256 addresses as the page below which fill
// holes join the data around them.
std::string InspectHelp() {
    return "usage: tessmark-cli inspect HXW [--json]\n"
           "\n"
           "Shows an HXW image's header fields (address range, type), the word mode its unit marks show\n"
           "(04h marks 4Byte, 08h marks 8Byte units; each mark checked against the word-mode layout), its\n"
           "body length against the header's range, the stored checksum against the one the body gives,\n"
           "and a map of the body: runs of data and runs of blank fill with their file offsets and\n"
           "addresses (fill holes shorter than a page of 256 addresses count with the data around them;\n"
           "the map is merged coarser until it fits a screen). Exit status 0 when the file is consistent,\n"
           "1 with the first inconsistency named.\n";
}

// Uppercase hex padded with zeros to at least width digits, so Hex(4, 2) gives 04 and Hex(0x1A2B,
// 8) gives 00001A2B; a wider value keeps all its digits.
std::string Hex(uint64_t v, int width) { return hxw::Format("%0*llX", width, static_cast<unsigned long long>(v)); }

// Each finding is printed with Say and also written to the report's fields, so the text output and
// the JSON output carry the same facts; the exit status rests only on whether the inspection named
// a problem.
int RunInspect(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    const std::string& path = args.positional[0];
    Json& f = report.Fields();
    f["path"] = path;

    HxwInspection in;
    // A non-zero code means the file could not be inspected at all, and only the path field has
    // been set when the failure is reported.
    if (const uint32_t code = InspectHxw(path, in)) return ReportFailure(code);
    f["file_bytes"] = in.FileBytes;
    Say("File         %s, %llu bytes\n", path.c_str(), static_cast<unsigned long long>(in.FileBytes));
    // Without a readable header, only the file size and the verdict are given.
    if (in.HeaderRead) {
        const char* name = HxwTypeName(in.Type, in.WordMode);
        Say("Range        %sh-%sh\n", Hex8(in.Start).c_str(), Hex8(in.End).c_str());
        // A negative type means the header's type is not known: the text shows "?" and the JSON
        // field is null.
        Say("Type         %s (%s)\n", in.Type < 0 ? "?" : std::to_string(in.Type).c_str(), name);
        f["start"] = Hex8(in.Start);
        f["end"] = Hex8(in.End);
        f["type"] = in.Type >= 0 ? Json(in.Type) : Json(nullptr);
        f["type_name"] = name;
        // The word-mode lines and fields appear only for the header type that carries a word mode.
        if (in.Type == hxw::kWordModeHeaderType) {
            // The mode is what the body's unit marks show: 04h for 4Byte, 08h for 8Byte units.
            if (in.WordMode)
                Say("Word mode    %uByte (unit marks %sh)\n", unsigned(in.WordMode), Hex(in.WordMode, 2).c_str());
            else
                Say("Word mode    not shown (no unit marks in the body)\n");
            f["mode_byte"] = in.WordMode ? Json(in.WordMode) : Json(nullptr);
            // Any mode other than 4 or 8, including 0 when the body has no unit marks, gives an
            // empty word_mode string, while mode_byte is null only for 0.
            f["word_mode"] = in.WordMode == 4 ? "4byte" : in.WordMode == 8 ? "8byte" : "";
        }
        Say("Body         %llu bytes; the header's range needs %llu\n",
            static_cast<unsigned long long>(in.BodyBytes),
            static_cast<unsigned long long>(in.ExpectedBodyBytes));
        f["body_bytes"] = in.BodyBytes;
        f["expected_body_bytes"] = in.ExpectedBodyBytes;
        // Either checksum may be absent; the text then says why, and its JSON field is null.
        const std::string stored = in.Stored ? Hex4(*in.Stored) + "h" : "not written";
        const std::string again =
            in.Recomputed ? Hex4(*in.Recomputed) + "h" : "not known (the body is short)";
        Say("Checksum     stored %s, the body gives %s\n", stored.c_str(), again.c_str());
        f["stored_checksum"] = in.Stored ? Json(Hex4(*in.Stored)) : Json(nullptr);
        f["computed_checksum"] = in.Recomputed ? Json(Hex4(*in.Recomputed)) : Json(nullptr);
        // The map heading is printed only when there are runs, but the JSON map field is written
        // even when it is empty.
        if (!in.Map.empty()) {
            Say("Map          (file offsets, addresses; fill holes below %llu addresses count as data)\n",
                static_cast<unsigned long long>(in.MergedBelow));
        }
        Json runs = Json::array();
        for (const auto& run : in.Map) {
            // A run ends one unit before FirstUnit + Units: a run at unit 10h of 20h units ends at
            // unit 2Fh.
            const uint64_t lastUnit = run.FirstUnit + run.Units - 1;
            const std::string o1 = Hex(in.OffsetOf(run.FirstUnit), 8),
                              o2 = Hex(in.OffsetOf(lastUnit) + in.UnitBytes() - 1, 8);
            const std::string a1 = Hex(in.AddressOf(run.FirstUnit), 8), a2 = Hex(in.AddressOf(lastUnit), 8);
            Say("  %s  %sh-%sh  at %sh-%sh  %llu addresses\n", run.Data ? "data" : "fill", o1.c_str(),
                o2.c_str(), a1.c_str(), a2.c_str(), static_cast<unsigned long long>(run.Units));
            runs.push_back({{"kind", run.Data ? "data" : "fill"},
                            {"first_offset", o1},
                            {"last_offset", o2},
                            {"first_address", a1},
                            {"last_address", a2},
                            {"addresses", run.Units}});
        }
        f["map"] = std::move(runs);
        f["map_merged_below"] = in.MergedBelow;
    }
    // Consistency means an empty Problem; the first inconsistency found is what Problem holds.
    const bool ok = in.Problem.empty();
    const std::string verdict = ok ? "consistent" : "inconsistent: " + in.Problem;
    Say("%s\n", verdict.c_str());
    f["consistent"] = ok;
    if (!ok) f["problem"] = in.Problem;
    // The report's result code stays 0 even for an inconsistent file: the verdict text names the
    // problem, and the exit status carries the failure.
    report.Result(0, verdict);
    return ok ? kExitOk : kExitFailure;
}
}  // namespace

// The command takes exactly one positional HXW path and no options of its own.
const CliCommandEntry kInspectCommand{.name = "inspect",
                                     .summary = "header, body length, checksum and data map of an HXW image",
                                     .positionals = {{"HXW"}},
                                     .positionalProblem = "inspect needs one HXW file",
                                     .options = {},
                                     .help = InspectHelp,
                                     .run = RunInspect};
