/*
 * Collects what a pre-scan sees in a source for a report: the record types it ignores, with the
 * first line holding one, and address runs, which SortedRuns orders and merges. Append folds in
 * the facts of a later part of the source, shifting its line numbers by the lines before that
 * part.
 */
#include "convert/SourceFacts.h"

#include <algorithm>
#include <cstdio>

#include "base/HexText.h"

namespace hxw {
namespace {
// Every call counts, only the first sets the line, and each type is listed once.
void Note(SourceFacts& facts, std::string type, uint64_t number) {
    if (facts.IgnoredRecords++ == 0) facts.FirstIgnoredLine = number;
    if (std::find(facts.IgnoredTypes.begin(), facts.IgnoredTypes.end(), type) == facts.IgnoredTypes.end())
        facts.IgnoredTypes.push_back(std::move(type));
}
}  // namespace

void SourceFacts::OtherLine(SourceFormat format, std::string_view line, uint64_t number) {
    if (format == SourceFormat::Hex) {
        // The HEX record type is the pair at columns 7 and 8; types 00 to 05, 81 and FF are not
        // noted.
        if (line.size() < 11 || line[0] != ':') return;
        const unsigned type = ParseHexPair(line.data() + 7, 2);
        if (type <= 0x05 || type == 0x81 || type == 0xFF) return;
        char text[4];
        std::snprintf(text, sizeof text, "%02X", type);
        Note(*this, text, number);
        return;
    }
    // S-record types that are a digit are skipped; any other is noted by its first two characters.
    if (line.size() < 10 || line[0] != 'S' || (line[1] >= '0' && line[1] <= '9')) return;
    Note(*this, std::string(line.substr(0, 2)), number);
}

std::vector<SourceFacts::Run> SourceFacts::SortedRuns() const {
    std::vector<Run> runs = Runs;
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.First < b.First; });
    std::vector<Run> joined;
    for (const Run& run : runs) {
        // Touching or overlapping runs are joined, so 10..19 and 20..25 become 10..25.
        if (!joined.empty() && run.First <= joined.back().Last + 1)
            joined.back().Last = std::max(joined.back().Last, run.Last);
        else
            joined.push_back(run);
    }
    return joined;
}

void SourceFacts::Append(const SourceFacts& later, uint64_t lines) {
    for (const Run& run : later.Runs) AddRun(run);
    if (later.IgnoredRecords && IgnoredRecords == 0) FirstIgnoredLine = later.FirstIgnoredLine + lines;
    if (later.FirstInnerCrLine && FirstInnerCrLine == 0) {
        FirstInnerCrLine = later.FirstInnerCrLine + lines;
        FirstInnerCrColumn = later.FirstInnerCrColumn;
    }
    IgnoredRecords += later.IgnoredRecords;
    for (const std::string& type : later.IgnoredTypes)
        if (std::find(IgnoredTypes.begin(), IgnoredTypes.end(), type) == IgnoredTypes.end())
            IgnoredTypes.push_back(type);
}

}  // namespace hxw
