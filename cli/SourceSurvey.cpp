/*
 * Answers questions about a survey's sorted data runs, counting addresses in a range and joining
 * runs across short gaps, and builds a survey from a pre-scan's facts.
 */
#include "cli/SourceSurvey.h"

#include <algorithm>

uint64_t SourceSurvey::DataWithin(uint64_t first, uint64_t last) const {
    uint64_t n = 0;
    for (const auto& run : Data) {
        const uint64_t a = std::max(first, run.First);
        const uint64_t b = std::min(last, run.Last);
        if (a <= b) n += b - a + 1;
    }
    return n;
}

std::vector<AddressRun> SourceSurvey::Joined(uint64_t gap) const {
    std::vector<AddressRun> out;
    for (const auto& run : Data) {
        // The gap counts missing addresses: runs 0-FFh and 180h-1FFh leave 80h between them, so a
        // gap of 100h joins them into 0-1FFh.
        if (!out.empty() && run.First - out.back().Last - 1 < gap)
            out.back().Last = run.Last;
        else
            out.push_back(run);
    }
    return out;
}

SourceSurvey SurveyOf(const hxw::SourceFacts& facts) {
    SourceSurvey survey;
    survey.Data = facts.SortedRuns();
    survey.IgnoredRecords = facts.IgnoredRecords;
    survey.FirstIgnoredLine = facts.FirstIgnoredLine;
    survey.IgnoredTypes = facts.IgnoredTypes;
    survey.FirstInnerCrLine = facts.FirstInnerCrLine;
    survey.FirstInnerCrColumn = facts.FirstInnerCrColumn;
    std::sort(survey.IgnoredTypes.begin(), survey.IgnoredTypes.end());
    return survey;
}
