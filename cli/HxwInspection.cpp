#include "cli/HxwInspection.h"

#include <cstdio>
#include <cstring>

#include "base/File.h"
#include "image/HxwHeader.h"
#include "image/ImageType.h"
#include "image/WordModeLayout.h"

namespace {
constexpr uint64_t kPage = 256;
using hxw::kHeaderBytes;

// The layout a header's type line gives the body: the word modes share theirs.
HxwFileType LayoutOf(int type) {
    if (type == hxw::kWordModeHeaderType) return HxwFileType::Byte4Mode;
    return hxw::FileTypeOfHeader(static_cast<uint32_t>(type)).value_or(HxwFileType::Normal);
}

// The map at every coarseness at once, built while the body is read. At a coarseness of gap
// addresses a fill run stands as a run of its own only when it is at least gap addresses long;
// shorter ones count with the data around them (a body that is fill alone stays one fill run).
// So each coarseness needs only the fill runs that reach its gap, and keeps no more runs than it
// may show: the map takes the finest one that fits, or the coarsest when none does (which, with
// its gap of 2^40 addresses, holds a few runs at most).
class BodyMap {
  public:
    static constexpr uint64_t kFinest = kPage;
    static constexpr size_t kCoarseness = 9;  // kPage times 16^0 .. 16^8, up to 2^40

    explicit BodyMap(size_t maxRuns) : maxRuns_(maxRuns) {
        uint64_t gap = kFinest;
        for (size_t i = 0; i < kCoarseness; ++i, gap *= 16) {
            levels_[i].Gap = gap;
            levels_[i].Keep = i + 1 < kCoarseness ? maxRuns : SIZE_MAX;
        }
    }
    // A whole fill run: the data (or the body's start or end) on either side of it.
    void Fill(uint64_t first, uint64_t units) {
        if (units < kFinest) return;
        for (Level& level : levels_) {
            if (units < level.Gap) break;
            if (first > level.Next) level.Push({true, level.Next, first - level.Next});
            level.Push({false, first, units});
            level.Next = first + units;
        }
    }
    // The body's end after units addresses; anyData says whether any of them held data.
    void Finish(uint64_t units, bool anyData, std::vector<BodyRun>& map, uint64_t& gap) {
        Level* chosen = &levels_[kCoarseness - 1];
        for (Level& level : levels_) {
            if (!anyData) {
                level.Runs.clear();
                level.Count = 0;
                if (units) level.Push({false, 0, units});
            } else if (level.Next < units) {
                level.Push({true, level.Next, units - level.Next});
            }
        }
        for (Level& level : levels_) {
            if (level.Count <= maxRuns_) {
                chosen = &level;
                break;
            }
        }
        map = std::move(chosen->Runs);
        gap = chosen->Gap;
    }

  private:
    struct Level {
        uint64_t Gap = 0;
        size_t Keep = 0;     // runs kept: a map of more is never shown, save at the coarsest
        uint64_t Next = 0;   // the first address after the last run
        uint64_t Count = 0;  // runs so far, kept or not
        std::vector<BodyRun> Runs;
        void Push(const BodyRun& run) {
            if (Count++ < Keep) Runs.push_back(run);
        }
    };
    size_t maxRuns_;
    Level levels_[kCoarseness];
};
}  // namespace

unsigned HxwInspection::UnitBytes() const { return hxw::BytesPerAddress(LayoutOf(Type)); }

uint64_t HxwInspection::OffsetOf(uint64_t unit) const {
    if (Type == hxw::kWordModeHeaderType) return hxw::kBodyOffset + hxw::WordModeDataOffset(unit);
    return hxw::kBodyOffset + unit * UnitBytes();
}

uint64_t HxwInspection::AddressOf(uint64_t unit) const { return uint64_t{Start} + unit; }

const char* HxwTypeName(int type, int wordMode) {
    if (type == hxw::kWordModeHeaderType) {
        const auto mode = hxw::FileTypeOfWordMode(static_cast<uint32_t>(wordMode));
        return mode ? hxw::DisplayName(*mode) : "word mode";
    }
    const auto known = type < 0 ? std::nullopt : hxw::FileTypeOfHeader(static_cast<uint32_t>(type));
    return known ? hxw::DisplayName(*known) : "unknown";
}

uint32_t InspectHxw(const std::string& path, HxwInspection& out, size_t maxRuns) {
    out = HxwInspection{};
    hxw::File file;
    if (!file.Open(path, "rb")) return 0x7000;
    if (!hxw::FileSize(path, out.FileBytes)) return 0x7005;
    auto problem = [&](const std::string& text) {
        if (out.Problem.empty() && !text.empty()) out.Problem = text;
    };

    char h[kHeaderBytes];
    const size_t got = file.Read(h, kHeaderBytes);
    if (got < kHeaderBytes) {
        problem("the file is " + std::to_string(got) + " bytes, shorter than its 512-byte header");
        return 0;
    }
    out.HeaderRead = true;
    out.BodyBytes = out.FileBytes - kHeaderBytes;

    // The header's fields, in the order they stand.
    const hxw::HeaderCheck header = hxw::CheckHeader(h);
    out.Start = header.Start;
    out.End = header.End;
    out.Type = header.Type;
    out.Stored = header.Stored;
    problem(header.Problem);
    if (out.Type < 0 || !header.StartOk || !header.EndOk) return 0;
    const bool wordMode = out.Type == hxw::kWordModeHeaderType;
    const HxwFileType layout = LayoutOf(out.Type);

    const uint32_t alignment = hxw::StartAlignment(layout);
    if (out.Start % alignment)
        problem("the start address " + std::to_string(out.Start) + " is not a multiple of " +
                std::to_string(alignment));
    if (out.End < out.Start) {
        problem("the end address lies below the start address");
        return 0;
    }
    const uint64_t addresses = uint64_t{out.End} - out.Start + 1;
    uint64_t units;  // addresses the body should hold
    if (wordMode) {
        out.ExpectedBodyBytes = hxw::WordModeBodyBytes(addresses);
        units = out.ExpectedBodyBytes / 2;
    } else {
        units = addresses;
        out.ExpectedBodyBytes = addresses * out.UnitBytes();
    }
    if (out.BodyBytes != out.ExpectedBodyBytes) {
        problem("the body is " + std::to_string(out.BodyBytes) + " bytes, the header's range needs " +
                std::to_string(out.ExpectedBodyBytes));
    }

    // One pass over the body: the map and the sum, by the type's own layout.
    const uint16_t blankWord = hxw::BlankWord(layout);
    hxw::WordModeMarkCheck marks(out.Start);
    BodyMap map(maxRuns);
    uint16_t sum = 0;
    uint64_t unit = 0;
    // The run the last address belongs to; a fill run goes to the map when it ends.
    bool inData = false, anyData = false;
    uint64_t fillFrom = 0;
    auto take = [&](bool data) {
        if (data != inData) {
            if (data) {
                map.Fill(fillFrom, unit - fillFrom);
                anyData = true;
            } else {
                fillFrom = unit;
            }
            inData = data;
        }
        ++unit;
    };
    static constexpr size_t kChunk = 128 * hxw::kBlockBytes;  // whole word-mode blocks
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        const size_t n = file.Read(buffer.data(), kChunk);
        if (n == 0) break;
        if (layout == HxwFileType::Normal) {
            for (size_t i = 0; i < n; ++i) {
                if (unit < units) sum = uint16_t(sum + buffer[i]);
                take(buffer[i] != 0xFF);
            }
        } else if (!wordMode) {
            for (size_t i = 0; i + 1 < n; i += 2) {
                const uint16_t word = uint16_t(buffer[i] | (buffer[i + 1] << 8));
                if (unit < units) sum = uint16_t(sum + word);
                take(word != blankWord);
            }
        } else {
            for (size_t b = 0; b + hxw::kBlockBytes <= n; b += hxw::kBlockBytes) {
                marks.Block(&buffer[b]);
                for (size_t j = 0; j < hxw::kBlockAddresses; ++j) {
                    const unsigned char mark = buffer[b + hxw::kMarkDistance + j];
                    if (unit < addresses) sum = uint16_t(sum + buffer[b + j]);
                    take(mark != hxw::kMarkBlank && mark != hxw::kMarkPad);
                }
            }
        }
        if (n < kChunk) break;
    }
    if (file.Handle() && std::ferror(file.Handle())) return 0x7005;
    if (!inData) map.Fill(fillFrom, unit - fillFrom);
    map.Finish(unit, anyData, out.Map, out.MergedBelow);

    if (wordMode) {
        // Which word mode the unit marks show, and whether they keep to the layout.
        out.WordMode = marks.Mode();
        problem(marks.Problem());
    }
    if (out.BodyBytes >= out.ExpectedBodyBytes) {
        out.Recomputed = sum;
        if (out.Stored && *out.Stored != sum) {
            char text[96];
            std::snprintf(text, sizeof text, "the stored checksum is %04Xh, the body sums to %04Xh",
                          *out.Stored, sum);
            problem(text);
        }
    }
    return 0;
}
