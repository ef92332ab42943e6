#include "convert/ConversionOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/AtomicReplace.h"
#include "base/SystemError.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/Interruption.h"
#include "convert/ConvertCommon.h"
#include "convert/ImageWriter.h"
#include "convert/PrescanLine.h"
#include "convert/RecordWalk.h"
#include "convert/SourceFacts.h"
#include "base/ResultCodes.h"
#include "convert/SourceCopy.h"
#include "convert/SourceRecords.h"
#include "convert/SplitScan.h"
#include "convert/StreamedImage.h"
#include "convert/StreamedNormal.h"
#include "image/HxwHeader.h"
#include "convert/StreamedWordMode.h"

namespace hxw {

bool WriteHeaderBlock(File& file, const HxwHeader& header) {
    char text[kHeaderBytes];
    header.Write(text);
    return file.Seek(0) && file.Write(text, sizeof text);
}

bool OpenImageFile(File& file, const std::string& path) {
    if (!file.Open(path, "wb")) return false;
    file.WriteBackEvery(kWriteBackStep);
    return true;
}

ProgressTicker::ProgressTicker(Progress& progress, uint32_t lines)
    : progress_(progress), step_(std::max<uint32_t>(1, lines / 1024)) {
    progress_.SetRange(0, lines);
}

void ProgressTicker::Send() {
    progress_.SetPos(pending_);
    sent_ = pending_;
    any_ = true;
    next_ = pending_ + step_;
    if (next_ < pending_) next_ = UINT32_MAX;
}

}  // namespace hxw

namespace {
constexpr const char* kUpperHalfMarker = "Creation of a Hxw file goes wrong.";
}  // namespace

uint32_t ConversionOps::CreateHxwFile(const std::string& source, const std::string& hxw, HxwFileType type,
                                      DomainMode domain, uint32_t start, uint32_t end, Progress& progress) {
    CreateSteps(source, hxw, type, domain, start, end, progress);
    // An interruption makes the step it meets fail (a read or a write refused, the copy cut):
    // that failure is the interruption's, and nothing of it was put in place.
    if (state_.LastResult != rc::Ok && hxw::Interrupted()) {
        state_.LastResult = rc::Interrupted;
        state_.DefectLine = 0;
        state_.DefectDetail = "interrupted before the image was complete: " + hxw + " was not changed";
    }
    return state_.LastResult;
}

uint32_t ConversionOps::CreateSteps(const std::string& source, const std::string& hxw, HxwFileType type,
                                    DomainMode domain, uint32_t start, uint32_t end, Progress& progress) {
    state_.DefectLine = 0;
    state_.DefectDetail.clear();
    if (domain != DomainMode::Auto && !CheckDomain(type, start, end)) return state_.LastResult;
    // The image would take the source's place while it is still being read.
    if (hxw::SameFile(source, hxw)) {
        state_.DefectDetail = "the HXW file " + hxw + " is the source itself";
        return state_.LastResult = rc::FileOpen;
    }
    // The passes read the source more than once: a pipe or a device is read once into a copy.
    hxw::SourceCopy copy;
    const bool once = hxw::KindOf(source) == hxw::PathKind::Other;
    if (once) {
        if (const uint32_t code = copy.CopyFrom(source)) {
            state_.DefectDetail = copy.Problem();
            return state_.LastResult = code;
        }
    }
    const std::string& from = once ? copy.Path() : source;
    // Normal Auto and the word modes (whose domain is always the data's) can be had in one walk.
    const bool oneWalk = (type == HxwFileType::Normal && domain == DomainMode::Auto) || hxw::IsWordMode(type);
    if (tuning_.FastPaths && oneWalk && StreamAscending(from, hxw, type, progress)) return state_.LastResult;
    if (hxw::Interrupted()) return state_.LastResult = rc::Interrupted;
    if (!PrescanSource(from, type)) return state_.LastResult;
    ConvertSource(from, hxw, type, domain, start, end, progress);
    return state_.LastResult;
}

bool ConversionOps::CheckDomain(HxwFileType type, uint32_t start, uint32_t end) {
    const uint32_t limit = hxw::AddressLimit(type);
    if (start > end) {
        state_.LastResult = rc::Address;
        state_.DefectDetail = hxw::Format("start %08X lies above end %08X", unsigned(start), unsigned(end));
        return false;
    }
    if (end > limit) {
        state_.LastResult = rc::EndAddress;
        state_.DefectDetail = hxw::Format("end %08X lies above %08X", unsigned(end), unsigned(limit));
        return false;
    }
    return true;
}

bool ConversionOps::PrescanSource(const std::string& source, HxwFileType type) {
    return Prescan(source, type, nullptr) == ScanEnd::Passed;
}

ConversionOps::ScanEnd ConversionOps::Prescan(const std::string& source, HxwFileType type,
                                              hxw::StreamedImage* image) {
    state_.LowestAddress = 0xFFFFFFFF;
    state_.HighestAddress = 0;
    state_.LineCount = 0;
    state_.DefectLine = 0;
    state_.DefectDetail.clear();
    auto fail = [&](uint32_t code, uint32_t line, std::string detail) {
        state_.LastResult = code;
        state_.DefectLine = line;
        state_.DefectDetail = std::move(detail);
        return ScanEnd::Failed;
    };

    if (facts_) facts_->Clear();
    hxw::File file;
    hxw::ClearSystemError();
    if (!file.Open(source, "rb")) return fail(rc::FileOpen, 0, hxw::WithSystemReason("cannot open " + source));
    // The image built as the source is read can take a large source in two halves at once.
    std::unique_ptr<hxw::SecondPart> second;
    if (image) second = hxw::SecondPart::Start(source, *image, facts_ != nullptr, tuning_.SplitAt);
    lastSplit_ = second != nullptr;
    hxw::LineReader lines(file);
    if (second) lines.Limit(second->From());
    std::string_view line;
    if (!lines.Next(line)) {
        if (lines.LineTooLong()) return fail(rc::Format00, 1, "the first line is longer than 16 MiB");
        if (lines.Failed()) return fail(rc::FileRead, 0, "cannot read " + source);
        return fail(rc::Format00, 1, "the file is empty");
    }
    if (line.empty() || (line[0] != ':' && line[0] != 'S'))
        return fail(rc::Format00, 1, "the first line begins with neither ':' nor 'S'");
    const hxw::SourceFormat format = line[0] == ':' ? hxw::SourceFormat::Hex : hxw::SourceFormat::SRecord;

    const uint32_t boundary = hxw::UpperHalfBoundary(type);
    hxw::File upper;
    if (boundary && !upper.Open(upperHalfPath_, "wb"))
        return fail(rc::FileOpen, 0, "cannot create the upper-half file " + upperHalfPath_);
    bool copied = false;
    bool counting = true;
    hxw::RecordReader records(format);
    hxw::DataRecord record;
    hxw::PlainLine plain;
    std::string detail;
    uint32_t number = 0;
    uint32_t lowest = 0xFFFFFFFF;
    uint32_t highest = 0;
    uint32_t counted = 0;
    do {
        ++number;
        if (counting) ++counted;
        if (line.empty()) continue;
        bool data = false;
        size_t cr = 0;
        if (const uint32_t code = hxw::ScanLine(format, line, records, plain, record, data, cr, detail)) {
            state_.LineCount = counted;
            return fail(code, number, detail);
        }
        if (facts_) facts_->Line(format, line, number, data, record, cr);
        if (!data) continue;
        const uint64_t last = uint64_t{record.Address} + record.Count - 1;
        lowest = std::min(lowest, record.Address);
        highest = std::max(highest, static_cast<uint32_t>(last));
        if (image) image->Record(record);
        if (boundary && record.Address >= boundary) {
            if (!upper.Write(line.data(), line.size()) || !upper.Write("\r\n", 2)) {
                state_.LineCount = counted;
                return fail(rc::FileWrite, 0, "cannot write the upper-half file " + upperHalfPath_);
            }
            copied = true;
            counting = false;
        }
    } while (lines.Next(line));
    state_.LowestAddress = lowest;
    state_.HighestAddress = highest;
    state_.LineCount = counted;
    if (lines.LineTooLong()) return fail(rc::Format00, number + 1, "line longer than 16 MiB");
    if (lines.Failed()) return fail(rc::FileRead, 0, "cannot read " + source);
    if (second) {
        // The second half's lines follow the first half's: its findings come after them.
        const hxw::PartScan& rest = second->Wait();
        if (records.Offset() != second->Offset()) {
            // It was read with another offset than the first half leaves: only the general
            // passes can tell what it holds.
            return ScanEnd::SplitGivenUp;
        }
        counted += rest.Lines;
        state_.LineCount = counted;
        if (rest.Code) {
            state_.LowestAddress = 0xFFFFFFFF;
            state_.HighestAddress = 0;
            return fail(rest.Code, number + rest.DefectLine, rest.Detail);
        }
        if (facts_) facts_->Append(rest.Facts, number);
        number += rest.Lines;
        lowest = std::min(lowest, rest.Lowest);
        highest = std::max(highest, rest.Highest);
        state_.LowestAddress = lowest;
        state_.HighestAddress = highest;
        if (rest.TooLong) return fail(rc::Format00, number + 1, "line longer than 16 MiB");
        if (rest.ReadFailed) return fail(rc::FileRead, 0, "cannot read " + source);
        // Records out of order across the halves leave the image unusable: the general passes.
        image->Join(second->Image());
    }
    if (boundary) {
        if (!copied &&
            (!upper.Write(kUpperHalfMarker, std::strlen(kUpperHalfMarker)) || !upper.Write("\r\n", 2)))
            return fail(rc::FileWrite, 0, "cannot write the upper-half file " + upperHalfPath_);
        if (!upper.Close())
            return fail(rc::FileWrite, 0, "cannot write the upper-half file " + upperHalfPath_);
    }
    if (lowest > highest) return fail(rc::NoData, 0, "the source holds no data record");
    state_.LastResult = rc::Ok;
    return ScanEnd::Passed;
}

bool ConversionOps::ConvertSource(const std::string& source, const std::string& hxw, HxwFileType type,
                                  DomainMode domain, uint32_t start, uint32_t end, Progress& progress) {
    hxw::ClearSystemError();
    hxw::File file;
    if (!file.Open(source, "rb")) {
        state_.LastResult = rc::FileOpen;
        state_.DefectDetail = hxw::WithSystemReason("cannot open " + source);
        return false;
    }
    char mark = 0;
    if (!file.ReadExact(&mark, 1) || (mark != ':' && mark != 'S') || !file.Seek(0)) {
        state_.LastResult = rc::Format00;
        state_.DefectDetail = "the first line begins with neither ':' nor 'S'";
        return false;
    }
    // Build the image beside the target and put it in place only when it is complete, so a
    // failed conversion never destroys an earlier file.
    hxw::AtomicReplace save(hxw);
    if (!save.Begin()) {
        state_.LastResult = rc::FileOpen;
        state_.DefectDetail = save.Problem();
        return false;
    }
    const std::string& part = save.TempPath();
    const hxw::SourceFormat format = mark == ':' ? hxw::SourceFormat::Hex : hxw::SourceFormat::SRecord;
    uint32_t code = rc::Param01;  // a type the conversion does not know
    switch (type) {
        case HxwFileType::Normal:
            code = ConvertNormal(part, file, format, domain, start, end, progress);
            break;
        case HxwFileType::Series720:
        case HxwFileType::Series4500:
            code = ConvertSeries(part, file, format, type, domain, start, end, progress);
            break;
        case HxwFileType::Byte4Mode:
        case HxwFileType::Byte8Mode:
            // The word modes take their domain from the data only.
            code = ConvertWordMode(part, file, hxw::WordMode(type), format, progress);
            break;
        default:
            break;
    }
    file.Close();
    // The last safe point: after it the new file takes the target's place.
    if (code == rc::Ok && hxw::Interrupted()) code = rc::Interrupted;
    if (code == rc::Ok && !save.Commit()) {
        code = rc::FileWrite;
        state_.DefectDetail = save.Problem();
    }
    if (code != rc::Ok) save.Discard();
    if (code != rc::Ok && state_.DefectDetail.empty()) {
        // With the system's reason, when one of the calls of this conversion noted one.
        if (code == rc::FileOpen) state_.DefectDetail = hxw::WithSystemReason("cannot create " + hxw);
        if (code == rc::FileWrite) state_.DefectDetail = hxw::WithSystemReason("cannot write " + hxw);
        if (code == rc::FileRead) state_.DefectDetail = hxw::WithSystemReason("cannot read " + source);
        if (code == rc::Param01 && !hxw::HasUpperHalf(type))
            state_.DefectDetail = "unknown HXW file type " + std::to_string(hxw::StoredCode(type));
    }
    state_.LastResult = code;
    return code == rc::Ok;
}

namespace {
// Normal: the bytes of each record that lie inside first..last go to the image at their address
// (in Auto every byte is inside).
class NormalVisitor : public hxw::RecordVisitor {
  public:
    NormalVisitor(hxw::ImageWriter& image, uint32_t base, uint32_t first, uint32_t last)
        : image_(image), base_(base), first_(first), last_(last) {}

    uint32_t Record(const hxw::DataRecord& record) {
        const uint64_t recordLast = uint64_t{record.Address} + record.Count - 1;
        const uint64_t from = std::max<uint64_t>(record.Address, first_);
        const uint64_t to = std::min<uint64_t>(recordLast, last_);
        if (from > to) return hxw::kWalkOn;
        hxw::DecodeBytes(record, bytes_);
        if (!image_.Write(from - base_, bytes_ + (from - record.Address), static_cast<size_t>(to - from + 1)))
            return rc::FileWrite;
        return hxw::kWalkOn;
    }

  private:
    hxw::ImageWriter& image_;
    uint32_t base_;
    uint32_t first_;
    uint32_t last_;
    uint8_t bytes_[256];
};
}  // namespace

uint32_t ConversionOps::ConvertNormal(const std::string& hxw, hxw::File& source, hxw::SourceFormat format,
                                      DomainMode domain, uint32_t start, uint32_t end, Progress& progress) {
    const bool manual = domain != DomainMode::Auto;
    const uint32_t first = manual ? start : state_.LowestAddress;
    const uint32_t last = manual ? end : state_.HighestAddress;
    if (first > last) return state_.LastResult = rc::Address;
    const uint32_t base = first & ~(hxw::StartAlignment(HxwFileType::Normal) - 1);
    const uint64_t size = uint64_t{last} - base + 1;
    if (size > 0xFFFFFFFFu) {
        state_.DefectDetail = "the image would span all 2^32 addresses";
        return state_.LastResult = rc::Address;
    }

    hxw::File out;
    if (!hxw::OpenImageFile(out, hxw)) return state_.LastResult = rc::FileOpen;
    if (!hxw::WriteHeaderBlock(out, hxw::HxwHeader::For(HxwFileType::Normal, base, last)))
        return state_.LastResult = rc::FileWrite;
    hxw::ImageWriter image(out, hxw::kBodyOffset, size, [](uint8_t* p, uint64_t, size_t n) { std::memset(p, 0xFF, n); });
    NormalVisitor visit(image, base, first, last);
    if (const uint32_t code = hxw::WalkRecords(source, format, state_.LineCount, progress, visit))
        return state_.LastResult = code;
    if (!image.Finish() || !out.Close()) return state_.LastResult = rc::FileWrite;
    return sums_.SumImage(hxw, hxw::HeaderType(HxwFileType::Normal), true);
}

bool ConversionOps::StreamAscending(const std::string& source, const std::string& hxw, HxwFileType type,
                                    Progress& progress) {
    // The same save as the general passes: a temporary file beside the target, put in place only
    // when the image is complete.
    hxw::AtomicReplace save(hxw);
    if (!save.Begin()) return false;  // the general passes meet the same trouble and report it
    // The writer of this conversion's mode, handed to the pre-scan, which tells it every record.
    std::unique_ptr<hxw::StreamedImage> built;
    if (type == HxwFileType::Normal)
        built = std::make_unique<hxw::AscendingImage>(save.TempPath());
    else
        built = std::make_unique<hxw::AscendingWordImage>(save.TempPath(), hxw::WordMode(type));
    hxw::StreamedImage& image = *built;
    const ScanEnd scan = Prescan(source, type, &image);
    if (scan == ScanEnd::SplitGivenUp) {
        image.Discard();
        return false;
    }
    if (scan == ScanEnd::Failed) {
        image.Discard();
        return true;  // the pre-scan's failure, as the general passes would report it
    }
    uint16_t sum = 0;
    if (!image.Usable() || !image.Finish(state_.HighestAddress, sum)) {
        image.Discard();
        return false;
    }
    // The conversion pass's progress: its range, its first and its last position.
    hxw::ProgressTicker ticker(progress, state_.LineCount);
    ticker.Line(0);
    if (state_.LineCount > 1) ticker.Line(state_.LineCount - 1);
    ticker.Done();
    state_.LastCheckSum = sum;
    // The last safe point: after it the new file takes the target's place.
    if (hxw::Interrupted()) {
        state_.LastResult = rc::Interrupted;
        return true;
    }
    if (!save.Commit()) {
        state_.DefectDetail = save.Problem();
        state_.LastResult = rc::FileWrite;
        return true;
    }
    state_.LastResult = rc::Ok;
    return true;
}
