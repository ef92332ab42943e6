#include "cli/ConvertReport.h"

#include <algorithm>
#include <cstdio>

#include "base/File.h"
#include "cli/CliJson.h"
#include "cli/SourceSurvey.h"
#include "engine/HxwConverter.h"
#include "image/HxwHeader.h"

namespace {
// How many data ranges a warning names before it only counts the rest.
constexpr size_t kNamedRanges = 8;
// Fill holes shorter than this count as part of the data around them.
constexpr uint64_t kPage = 256;

std::string RangeText(const AddressRun& run) {
    return Hex8(uint32_t(run.First)) + "h-" + Hex8(uint32_t(run.Last)) + "h";
}

std::string MiB(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
    return text;
}

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100.0);
    return text;
}
}  // namespace

void ReportConversion(const std::string& source, const std::string& hxwPath, HxwFileType type,
                      const HxwConverter& engine, const SourceSurvey* found) {
    CliReport* report = CliReport::Current();
    // The image as written: its header's range and its size.
    char header[hxw::kRangeBytes] = {};
    uint64_t fileSize = 0;
    {
        hxw::File file;
        if (!file.Open(hxwPath, "rb") || !file.ReadExact(header, sizeof header)) return;
        if (!hxw::FileSize(hxwPath, fileSize)) return;
    }
    uint32_t start = 0, end = 0;
    if (hxw::ReadHeaderRange(header, sizeof header, start, end) != 0) return;
    const uint64_t body = fileSize > hxw::kBodyOffset ? fileSize - hxw::kBodyOffset : 0;
    const bool wordMode = hxw::IsWordMode(type);
    // Addresses the body holds: a byte each (Normal), a word each (series), a data byte and an
    // attribute byte each (word modes, whole blocks of 256).
    const uint64_t addresses = wordMode ? body / 2 : body / hxw::BytesPerAddress(type);
    const uint64_t last = addresses ? uint64_t{start} + addresses - 1 : start;

    if (report) {
        JsonObject& f = report->Fields();
        f.Str("start", Hex8(start)).Str("end", Hex8(end));
        f.Str("lowest", Hex8(engine.LowestAddress)).Str("highest", Hex8(engine.HighestAddress));
        f.Num("image_bytes", fileSize).Num("body_bytes", body).Num("addresses", addresses);
    }
    Say("Address range  %sh-%sh", Hex8(start).c_str(), Hex8(end).c_str());
    if (engine.LowestAddress != start || engine.HighestAddress != end)
        Say(" (source data %sh-%sh)", Hex8(engine.LowestAddress).c_str(),
            Hex8(engine.HighestAddress).c_str());
    Say("\nImage size     %llu bytes (512-byte header, %llu-byte body)\n", (unsigned long long)fileSize,
        (unsigned long long)body);

    if (!found) {
        Say("Data bytes     not known (the source could not be read again)\n");
        return;
    }
    const SourceSurvey& survey = *found;
    // The series images hold the lower half's bytes as their words' low parts.
    const uint64_t data = survey.DataWithin(start, last);
    const uint64_t fill = addresses > data ? addresses - data : 0;
    const double share = addresses ? double(fill) / double(addresses) : 0.0;
    Say("Data bytes     %llu\n", (unsigned long long)data);
    Say("Fill share     %s (%llu of %llu addresses hold no source data)\n", Percent(share).c_str(),
        (unsigned long long)fill, (unsigned long long)addresses);
    if (report) {
        report->Fields()
            .Num("data_bytes", data)
            .Num("fill_addresses", fill)
            .Real("fill_percent", share * 100.0, 2);
    }

    if (fileSize >= kSparseImageBytes && share > kSparseFillShare) {
        std::vector<AddressRun> ranges = survey.Joined(kPage);
        std::vector<JsonObject> listed;
        std::string names;
        for (size_t i = 0; i < ranges.size() && i < kNamedRanges; ++i) {
            if (i) names += ", ";
            names += RangeText(ranges[i]);
            listed.push_back(JsonObject()
                                 .Str("start", Hex8(uint32_t(ranges[i].First)))
                                 .Str("end", Hex8(uint32_t(ranges[i].Last)))
                                 .Num("bytes", ranges[i].Size()));
        }
        if (ranges.size() > kNamedRanges)
            names += " and " + std::to_string(ranges.size() - kNamedRanges) + " more";
        const auto largest =
            std::max_element(ranges.begin(), ranges.end(),
                             [](const AddressRun& a, const AddressRun& b) { return a.Size() < b.Size(); });
        std::string text =
            "the image is " + MiB(fileSize) + " and " + Percent(share) + " fill; its data lie in " + names;
        JsonObject details;
        details.Arr("data_ranges", listed).Num("data_ranges_total", ranges.size());
        if (largest != ranges.end()) {
            if (wordMode) {
                text += "; the word modes always span the whole source, so leave the records outside " +
                        RangeText(*largest) + " out of the source to crop it";
            } else {
                text += "; --start " + Hex8(uint32_t(largest->First)) + " --end " +
                        Hex8(uint32_t(largest->Last)) + " crops it to the largest (" +
                        std::to_string(largest->Size()) + " bytes)";
                details.Str("crop_start", Hex8(uint32_t(largest->First)))
                    .Str("crop_end", Hex8(uint32_t(largest->Last)));
            }
        }
        Warning("sparse-image", text, details);
    }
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
        JsonObject details;
        details.Num("count", survey.IgnoredRecords)
            .Num("first_line", survey.FirstIgnoredLine)
            .StrArr("types", survey.IgnoredTypes);
        Warning("ignored-records", text, details);
    }
    if (survey.FirstInnerCrLine) {
        // Only LF (with a CR before it) ends a line: a source whose lines end in a lone CR reads
        // as fewer, longer lines, and the records after such a CR are not in the image.
        const std::string at = source + ":" + std::to_string(survey.FirstInnerCrLine);
        const std::string text = "a carriage return that does not end the line at " + at + " (column " +
                                 std::to_string(survey.FirstInnerCrColumn) +
                                 "): the text after it on that line was not read";
        JsonObject details;
        details.Num("line", survey.FirstInnerCrLine).Num("column", survey.FirstInnerCrColumn);
        Warning("carriage-return-inside-line", text, details);
    }
}
