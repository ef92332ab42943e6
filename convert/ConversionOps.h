// HEX / S-record to HXW conversion.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "checksum/CheckSumOps.h"
#include "convert/SourceRecords.h"
#include "image/ImageType.h"

namespace hxw {
class File;
class StreamedImage;
struct SourceFacts;
struct UpperHalfIndex;
namespace test {
struct EngineSeam;
}  // namespace test

// Switches that let tests and fuzz targets hold the one-walk conversions against the general
// passes; a conversion outside them keeps the defaults. Set through hxw::test::EngineSeam only.
struct ConversionTuning {
    // Off, every conversion takes the general passes, the reference the one walk must equal.
    bool FastPaths = true;
    // Where a source read in two halves is split: at the first line start from SplitAt on,
    // whatever the source's size (UINT64_MAX: from the middle of a large source).
    uint64_t SplitAt = UINT64_MAX;
};
}  // namespace hxw

// The conversion part of the engine: the pre-scan's range and the result codes go to the
// engine's shared state; every pass ends with the sum of the checksum part.
class ConversionOps {
  public:
    ConversionOps(SharedState& state, CheckSumOps& sums);
    ~ConversionOps();
    ConversionOps(const ConversionOps&) = delete;
    ConversionOps& operator=(const ConversionOps&) = delete;

    // Where the pre-scan of the series types keeps the upper-half records ("Hxw.tmp").
    void SetUpperHalfPath(std::string path) { upperHalfPath_ = std::move(path); }
    const std::string& UpperHalfPath() const { return upperHalfPath_; }

    // The whole conversion: domain check, pre-scan, conversion pass. The HXW file is replaced
    // only when the conversion succeeds; a failed one leaves an earlier file as it was.
    // A type outside the five is refused with 0x7100. Interrupted (hxw::Interrupted), it stops
    // at the next block of data with rc::Interrupted, the earlier file kept, nothing left behind.
    uint32_t CreateHxwFile(const std::string& source, const std::string& hxw, HxwFileType type, DomainMode domain,
                           uint32_t start, uint32_t end, Progress& progress);
    bool CheckDomain(HxwFileType type, uint32_t start, uint32_t end);
    bool PrescanSource(const std::string& source, HxwFileType type);
    bool ConvertSource(const std::string& source, const std::string& hxw, HxwFileType type, DomainMode domain,
                       uint32_t start, uint32_t end, Progress& progress);

    // The conversion passes. source is open for binary reading at its beginning; format is the
    // one its first character names (':' Intel HEX, 'S' S-record). Auto takes the
    // domain from the pre-scan, Manual start..end. They write hxw directly and end with the sum
    // written into its header.
    uint32_t ConvertNormal(const std::string& hxw, hxw::File& source, hxw::SourceFormat format, DomainMode domain,
                           uint32_t start, uint32_t end, Progress& progress);

    // 720 Series (type 1) and 4500 Series (type 3): words joined from the lower half of the source
    // and their high parts in the upper-half file.
    uint32_t ConvertSeries(const std::string& hxw, hxw::File& source, hxw::SourceFormat format, HxwFileType type,
                           DomainMode domain, uint32_t start, uint32_t end, Progress& progress);
    // The byte of address in the upper-half file (first record in file order that holds it), read
    // by the record layout of the source being converted (of the last series conversion, HEX
    // before any). 0x5001 (720 Series) or 0x5002 (4500 Series) when no record holds it; 0x7000
    // when the file cannot be opened. The file is read once per conversion into an index.
    uint32_t FindUpperByte(uint32_t address, HxwFileType type, uint8_t& byte);

    // 4Byte Mode (word mode 4) and 8Byte Mode (word mode 8), Auto domain only.
    uint32_t ConvertWordMode(const std::string& hxw, hxw::File& source, uint8_t wordMode,
                             hxw::SourceFormat format, Progress& progress);
    // The header and the blank body of a word-mode image of lowest..highest; nothing for a word
    // mode other than 4 and 8.
    uint32_t CreateWordModeImage(const std::string& hxw, uint8_t wordMode, uint32_t lowest, uint32_t highest);
    // The unit mark of address: 4 or 8 where a whole 4- or 8-byte unit starts within the record
    // (remaining = data bytes after this one in the same record), 1 otherwise.
    static uint8_t WriteUnit(uint32_t address, uint16_t remaining, uint8_t wordMode);

    // Where each pre-scan puts what it sees of the source for a report (null: nowhere).
    void CollectSourceFacts(hxw::SourceFacts* facts) { facts_ = facts; }

  private:
    friend struct hxw::test::EngineSeam;
    SharedState& state_;
    CheckSumOps& sums_;

    // CreateHxwFile without the reading of an interruption's failure.
    uint32_t CreateSteps(const std::string& source, const std::string& hxw, HxwFileType type, DomainMode domain,
                         uint32_t start, uint32_t end, Progress& progress);

    // Normal Auto or a word mode (type) in one walk, by the writer of its mode; false when the
    // source needs the general passes (then nothing of the walk remains).
    bool StreamAscending(const std::string& source, const std::string& hxw, HxwFileType type, Progress& progress);
    // How a pre-scan ended: the source passed, or failed (the result code says why), or the scan
    // was given up because the image it built read the source's second half with another offset
    // than the first half leaves; then nothing is reported and only the general passes can tell.
    enum class ScanEnd { Passed, Failed, SplitGivenUp };
    // The pre-scan; image, when not null, is told of every data record and may take a large source
    // in two halves at once. PrescanSource is this without an image.
    ScanEnd Prescan(const std::string& source, HxwFileType type, hxw::StreamedImage* image);

    hxw::ConversionTuning tuning_;
    bool lastSplit_ = false;  // whether the last pre-scan read its source in two halves
    hxw::SourceFacts* facts_ = nullptr;
    std::string upperHalfPath_ = "Hxw.tmp";
    // The upper-half records of the running series conversion, read on first use; outside a
    // conversion each lookup reads the file.
    std::unique_ptr<hxw::UpperHalfIndex> upperIndex_;
    bool indexUpperHalf_ = false;
    hxw::SourceFormat upperFormat_ = hxw::SourceFormat::Hex;
};
