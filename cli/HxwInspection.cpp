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

// Joins runs: a fill run shorter than gap next to data becomes data; neighbours of one kind merge.
class RunMerger {
  public:
    explicit RunMerger(uint64_t gap) : gap_(gap) {}
    void Add(const BodyRun& run) {
        if (run.Units == 0) return;
        if (!runs_.empty() && runs_.back().Data == run.Data) {
            runs_.back().Units += run.Units;
            return;
        }
        if (run.Data && !runs_.empty() && runs_.back().Units < gap_) {
            // The short fill before this data joins it, and the data before that fill too.
            BodyRun fill = runs_.back();
            runs_.pop_back();
            if (!runs_.empty()) {
                runs_.back().Units += fill.Units + run.Units;
            } else {
                runs_.push_back({true, fill.FirstUnit, fill.Units + run.Units});
            }
            return;
        }
        runs_.push_back(run);
    }
    std::vector<BodyRun> Finish() {
        // A short fill at the end belongs to the data before it.
        if (runs_.size() >= 2 && !runs_.back().Data && runs_.back().Units < gap_) {
            const uint64_t n = runs_.back().Units;
            runs_.pop_back();
            runs_.back().Units += n;
        }
        return std::move(runs_);
    }

  private:
    uint64_t gap_;
    std::vector<BodyRun> runs_;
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
    uint64_t gap = kPage;
    RunMerger merger(gap);
    BodyRun current;
    bool started = false;
    uint16_t sum = 0;
    uint64_t unit = 0;
    auto take = [&](bool data) {
        if (started && current.Data == data) {
            ++current.Units;
        } else {
            if (started) merger.Add(current);
            current = {data, unit, 1};
            started = true;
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
    if (started) merger.Add(current);
    out.Map = merger.Finish();
    out.MergedBelow = gap;
    // At most a screenful: coarser merging until the map fits.
    while (out.Map.size() > maxRuns && gap < (uint64_t{1} << 40)) {
        gap *= 16;
        RunMerger coarser(gap);
        for (const auto& r : out.Map) coarser.Add(r);
        out.Map = coarser.Finish();
        out.MergedBelow = gap;
    }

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
