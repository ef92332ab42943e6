/*
 * Reports on a finished conversion. It rereads the written image's header and file size to learn
 * the address range and how many addresses the body holds, then prints these beside the engine's
 * lowest and highest source addresses. When a survey of the source is given, it compares the
 * addresses holding source data with all of them to get the fill share. From the survey it may
 * also raise three warnings: a large image that is mostly fill, records of ignored types, and a
 * carriage return inside a line. Every printed value also goes into the current command's report
 * fields when a report is running.
 */
#include "cli/ConvertReport.h"

#include <algorithm>
#include <cstdio>

#include "base/File.h"
#include "cli/CliReport.h"
#include "cli/SourceSurvey.h"
#include "engine/HxwConverter.h"
#include "image/HxwHeader.h"

namespace {
// How many data ranges a warning names before it only counts the rest.
constexpr size_t kNamedRanges = 8;
// Fill holes shorter than this count as part of the data around them.
constexpr uint64_t kPage = 256;

// A run's first and last address, each as Hex8 text followed by "h", joined by "-"; the
// sparse-image warning uses it.
std::string RangeText(const AddressRun& run) {
    return Hex8(uint32_t(run.First)) + "h-" + Hex8(uint32_t(run.Last)) + "h";
}

// Divides by 1 << 20 and keeps one decimal, so 16777216 bytes, the smallest image that can warn,
// reads "16.0 MiB".
std::string MiB(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
    return text;
}

// share is a fraction, not a percentage: 0.9 prints as "90.00 %".
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100.0);
    return text;
}
}  // namespace

void ReportConversion(const std::string& source, const std::string& hxwPath, HxwFileType type,
                      const HxwConverter& engine, const SourceSurvey* found) {
    // Current may be null when no report is running, and every field write below is guarded by
    // that test.
    CliReport* report = CliReport::Current();
    // The image as written: its header's range and its size.
    char header[hxw::kRangeBytes] = {};
    uint64_t fileSize = 0;
    {
        hxw::File file;
        // A failure to reread the image, or to parse its header range below, ends the report
        // silently: nothing is printed and no field is set.
        if (!file.Open(hxwPath, "rb") || !file.ReadExact(header, sizeof header)) return;
        if (!hxw::FileSize(hxwPath, fileSize)) return;
    }
    uint32_t start = 0, end = 0;
    if (hxw::ReadHeaderRange(header, sizeof header, start, end) != 0) return;
    // An image no longer than the header has an empty body, and so zero addresses.
    const uint64_t body = fileSize > hxw::kBodyOffset ? fileSize - hxw::kBodyOffset : 0;
    const bool wordMode = hxw::IsWordMode(type);
    // Addresses the body holds: a byte each (Normal), a word each (series), a data byte and an
    // attribute byte each (word modes, whole blocks of 256).
    const uint64_t addresses = wordMode ? body / 2 : body / hxw::BytesPerAddress(type);
    // The last address the body reaches: start 0x1000 with 512 addresses gives 0x11FF; with no
    // addresses, last stays at start.
    const uint64_t last = addresses ? uint64_t{start} + addresses - 1 : start;

    if (report) {
        Json& f = report->Fields();
        f["start"] = Hex8(start);
        f["end"] = Hex8(end);
        f["lowest"] = Hex8(engine.LowestAddress);
        f["highest"] = Hex8(engine.HighestAddress);
        f["image_bytes"] = fileSize;
        f["body_bytes"] = body;
        f["addresses"] = addresses;
    }
    Say("Address range  %sh-%sh", Hex8(start).c_str(), Hex8(end).c_str());
    // The source's own range is printed only when it differs from the header's range.
    if (engine.LowestAddress != start || engine.HighestAddress != end)
        Say(" (source data %sh-%sh)", Hex8(engine.LowestAddress).c_str(),
            Hex8(engine.HighestAddress).c_str());
    Say("\nImage size     %llu bytes (512-byte header, %llu-byte body)\n", (unsigned long long)fileSize,
        (unsigned long long)body);

    // Without a survey, the range and size fields are kept, but data, fill and all three warnings
    // are left out.
    if (!found) {
        Say("Data bytes     not known (the source could not be read again)\n");
        return;
    }
    const SourceSurvey& survey = *found;
    // The series images hold the lower half's bytes as their words' low parts.
    const uint64_t data = survey.DataWithin(start, last);
    // Clamped at zero when the data count exceeds the addresses. With 1000 addresses and 100 data
    // bytes, fill is 900 and share is 0.90.
    const uint64_t fill = addresses > data ? addresses - data : 0;
    const double share = addresses ? double(fill) / double(addresses) : 0.0;
    Say("Data bytes     %llu\n", (unsigned long long)data);
    Say("Fill share     %s (%llu of %llu addresses hold no source data)\n", Percent(share).c_str(),
        (unsigned long long)fill, (unsigned long long)addresses);
    if (report) {
        Json& f = report->Fields();
        f["data_bytes"] = data;
        f["fill_addresses"] = fill;
        f["fill_percent"] = Rounded(share * 100.0, 2);
    }

    // Both tests must hold: the size is at least kSparseImageBytes and the share is strictly above
    // kSparseFillShare, so a share of exactly 0.90 does not warn but 0.901 does.
    if (fileSize >= kSparseImageBytes && share > kSparseFillShare) {
        std::vector<AddressRun> ranges = survey.Joined(kPage);
        Json listed = Json::array();
        std::string names;
        // Only the first kNamedRanges runs are named and listed; data_ranges_total keeps the full
        // count. With 11 runs, 8 are named, then " and 3 more".
        for (size_t i = 0; i < ranges.size() && i < kNamedRanges; ++i) {
            if (i) names += ", ";
            names += RangeText(ranges[i]);
            listed.push_back({{"start", Hex8(uint32_t(ranges[i].First))},
                              {"end", Hex8(uint32_t(ranges[i].Last))},
                              {"bytes", ranges[i].Size()}});
        }
        if (ranges.size() > kNamedRanges)
            names += " and " + std::to_string(ranges.size() - kNamedRanges) + " more";
        // max_element picks the first of equally large runs. It is end() only when Joined gave no
        // run, and then neither kind of crop advice is added.
        const auto largest =
            std::max_element(ranges.begin(), ranges.end(),
                             [](const AddressRun& a, const AddressRun& b) { return a.Size() < b.Size(); });
        std::string text =
            "the image is " + MiB(fileSize) + " and " + Percent(share) + " fill; its data lie in " + names;
        Json details = {{"data_ranges", listed}, {"data_ranges_total", ranges.size()}};
        if (largest != ranges.end()) {
            // In word modes the details get no crop fields, because the advice is to trim the
            // source rather than to pass --start and --end.
            if (wordMode) {
                text += "; the word modes always span the whole source, so leave the records outside " +
                        RangeText(*largest) + " out of the source to crop it";
            } else {
                text += "; --start " + Hex8(uint32_t(largest->First)) + " --end " +
                        Hex8(uint32_t(largest->Last)) + " crops it to the largest (" +
                        std::to_string(largest->Size()) + " bytes)";
                details["crop_start"] = Hex8(uint32_t(largest->First));
                details["crop_end"] = Hex8(uint32_t(largest->Last));
            }
        }
        Warning("sparse-image", text, details);
    }
    // The types are joined with ", ". The text says "record" for exactly one and "records"
    // otherwise, and points at the first ignored line as source:line.
    if (survey.IgnoredRecords) {
        std::string types;
        for (size_t i = 0; i < survey.IgnoredTypes.size(); ++i) {
            if (i) types += ", ";
            types += survey.IgnoredTypes[i];
        }
        const std::string text = std::to_string(survey.IgnoredRecords) + " record" +
                                 (survey.IgnoredRecords == 1 ? "" : "s") +
                                 " of types the conversion ignores (" + types + ") left out, the first at " +
                                 source + ":" + std::to_string(survey.FirstIgnoredLine);
        const Json details = {{"count", survey.IgnoredRecords},
                              {"first_line", survey.FirstIgnoredLine},
                              {"types", survey.IgnoredTypes}};
        Warning("ignored-records", text, details);
    }
    if (survey.FirstInnerCrLine) {
        // Only LF (with a CR before it) ends a line: a source whose lines end in a lone CR reads
        // as fewer, longer lines, and the records after such a CR are not in the image.
        const std::string at = source + ":" + std::to_string(survey.FirstInnerCrLine);
        const std::string text = "a carriage return that does not end the line at " + at + " (column " +
                                 std::to_string(survey.FirstInnerCrColumn) +
                                 "): the text after it on that line was not read";
        const Json details = {{"line", survey.FirstInnerCrLine}, {"column", survey.FirstInnerCrColumn}};
        Warning("carriage-return-inside-line", text, details);
    }
}
