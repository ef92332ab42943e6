// The 512-byte text header of an HXW image: the only place that knows its magic line, its field
// offsets and how each reader takes them. Two readers exist, with the leniency each has always
// had: the checksum's (line 1 compared, line 3 read as a number, the addresses read leniently
// from their offsets) and inspect's (every byte as the converter writes it, the first deviation
// named).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "image/ImageType.h"

namespace hxw {

inline constexpr size_t kHeaderBytes = 512;
inline constexpr uint64_t kBodyOffset = kHeaderBytes;
// The checksum field: four digits and CR LF, spaces until the image's sum is written there.
inline constexpr uint64_t kCheckSumFieldOffset = 40;
inline constexpr size_t kCheckSumFieldBytes = 6;
// What a reader of the address range needs of the file's start: through the end address.
inline constexpr size_t kRangeBytes = 35;

struct HxwHeader {
    uint32_t Start = 0;
    uint32_t End = 0;
    uint8_t Type = 0;                  // the type line's value: 0, 1, 3, or 2 for both word modes
    std::optional<uint16_t> CheckSum;  // the checksum field, once written

    // The header a conversion to type writes over start..end, its checksum field still blank.
    static HxwHeader For(HxwFileType type, uint32_t start, uint32_t end) {
        return HxwHeader{start, end, HeaderType(type), std::nullopt};
    }
    // The 512 bytes: the magic line, "start,end", the type line, the checksum field, spaces.
    void Write(char out[kHeaderBytes]) const;
};

// The checksum field of value: "%04X" and CR LF.
void FormatCheckSumField(uint16_t value, char out[kCheckSumFieldBytes]);

// The address range from the first bytes of a file (n of them): each field's 8 characters read
// leniently. 0, 0x7005 when fewer than kRangeBytes are there, 0x8000 when the end lies below the
// start.
uint32_t ReadHeaderRange(const char* head, size_t n, uint32_t& start, uint32_t& end);

// The checksum's reading of the first n bytes of a file as text lines (CR LF or LF): line 1 must
// be the magic exactly, line 2 is passed over, line 3 is read as a hexadecimal number of which
// the low 8 bits are the type (a missing line reads as 0). 0, or 0x8000 when line 1 is not the magic.
uint32_t ParseHeaderLines(const char* text, size_t n, uint8_t& type);

// Inspect's reading: every field as a conversion writes it.
struct HeaderCheck {
    uint32_t Start = 0, End = 0;
    bool StartOk = false, EndOk = false;  // 8 hexadecimal digits each
    int Type = -1;                        // the type line's digit 0-3, -1 when it is none of them
    std::optional<uint16_t> Stored;       // the checksum field, when it holds 4 digits and CR LF
    std::string Problem;                  // the first deviation, in the order the fields stand
};
HeaderCheck CheckHeader(const char header[kHeaderBytes]);

}  // namespace hxw
