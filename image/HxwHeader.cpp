/*
 * Writes the 512-byte text header and reads it back in three ways, all over one layout: the
 * 16-character magic and CR LF at 0-17, the 8-digit start at 18, a comma at 26, the 8-digit end at
 * 27, CR LF at 35, the type digit at 37, CR LF at 38, the checksum field at 40, then spaces.
 * ReadHeaderRange picks the addresses out by offset, ParseHeaderLines splits the text at line
 * feeds, and CheckHeader tests every byte and names the first one that strays.
 */
#include "image/HxwHeader.h"

#include <cstdio>
#include <cstring>

#include "base/HexRead.h"
#include "base/ResultCodes.h"

namespace hxw {
namespace {
constexpr char kMagic[] = "OMK-ZV HXW file.";
constexpr size_t kMagicBytes = sizeof kMagic - 1;
// The offsets follow from the magic: 16 characters and CR LF put the start at 18, its 8 digits put
// the comma at 26 and the end at 27, and 8 more digits and CR LF put the type at 37.
constexpr size_t kStartOffset = 18;
constexpr size_t kCommaOffset = 26;
constexpr size_t kEndOffset = 27;
constexpr size_t kTypeOffset = 37;
constexpr size_t kAddressDigits = 8;

// n characters that must all be hexadecimal digits; value keeps the digits before a stray one.
bool ReadDigits(const char* p, size_t n, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

std::string ByteAt(size_t offset, unsigned char c) {
    char text[96];
    std::snprintf(text, sizeof text, "header byte %zu is %02Xh", offset, c);
    return text;
}
}  // namespace

void HxwHeader::Write(char out[kHeaderBytes]) const {
    // Spaces go in first, so every byte the text does not cover stays blank, the checksum field
    // included when CheckSum is empty; with a one-digit type the text ends at offset 39, just
    // before the field.
    std::memset(out, ' ', kHeaderBytes);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s\r\n%08X,%08X\r\n%X\r\n", kMagic, static_cast<unsigned>(Start),
                                static_cast<unsigned>(End), static_cast<unsigned>(Type));
    // Copies n bytes only, leaving out the closing NUL that snprintf writes.
    std::memcpy(out, text, static_cast<size_t>(n));
    if (CheckSum) FormatCheckSumField(*CheckSum, out + kCheckSumFieldOffset);
}

void FormatCheckSumField(uint16_t value, char out[kCheckSumFieldBytes]) {
    char field[8];
    // field has room for the six characters and the NUL, but only the six are copied, so 0x1A2B
    // becomes "1A2B" CR LF with no terminator in out.
    std::snprintf(field, sizeof field, "%04X\r\n", static_cast<unsigned>(value));
    std::memcpy(out, field, kCheckSumFieldBytes);
}

uint32_t ReadHeaderRange(const char* head, size_t n, uint32_t& start, uint32_t& end) {
    // Reads the addresses at fixed offsets without looking at the magic or the comma; an end equal
    // to the start is accepted.
    if (n < kRangeBytes) return rc::FileRead;
    start = ReadHex(std::string_view(head + kStartOffset, kAddressDigits), 32, HexForm::CLibrary);
    end = ReadHex(std::string_view(head + kEndOffset, kAddressDigits), 32, HexForm::CLibrary);
    if (end < start) return rc::HxwFormat00;
    return rc::Ok;
}

uint32_t ParseHeaderLines(const char* text, size_t n, uint8_t& type) {
    type = 0;
    std::string_view lines[3];
    size_t pos = 0;
    // Takes up to three lines. A line with no line feed runs to n and keeps any trailing CR, since
    // a CR is stripped only before a line feed; lines that are never reached stay empty.
    for (auto& line : lines) {
        if (pos >= n) break;
        const char* lf = static_cast<const char*>(std::memchr(text + pos, '\n', n - pos));
        const size_t stop = lf ? static_cast<size_t>(lf - text) : n;
        line = std::string_view(text + pos, stop - pos);
        if (lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = stop + 1;
    }
    // The whole line is compared, so any characters after the magic make it fail.
    if (lines[0] != kMagic) return rc::HxwFormat00;
    type = static_cast<uint8_t>(ReadHex(lines[2], 32, HexForm::CLibrary));
    return rc::Ok;
}

HeaderCheck CheckHeader(const char h[kHeaderBytes]) {
    HeaderCheck out;
    // Keeps only the first problem, but every check still runs, so Start, End, Type and Stored are
    // filled as far as their own bytes allow.
    auto problem = [&](const std::string& text) {
        if (out.Problem.empty()) out.Problem = text;
    };
    if (std::memcmp(h, kMagic, kMagicBytes) != 0 || h[16] != '\r' || h[17] != '\n')
        problem("line 1 is not \"OMK-ZV HXW file.\"");
    out.StartOk = ReadDigits(h + kStartOffset, kAddressDigits, out.Start);
    out.EndOk = ReadDigits(h + kEndOffset, kAddressDigits, out.End);
    if (!out.StartOk) problem("the start address at offset 18 is not 8 hexadecimal digits");
    if (h[kCommaOffset] != ',') problem(ByteAt(kCommaOffset, h[kCommaOffset]) + ", not the ',' between start and end");
    if (!out.EndOk) problem("the end address at offset 27 is not 8 hexadecimal digits");
    if (h[35] != '\r' || h[36] != '\n') problem("line 2 does not end at offset 35");
    if (h[kTypeOffset] >= '0' && h[kTypeOffset] <= '3')
        out.Type = h[kTypeOffset] - '0';
    else
        problem(ByteAt(kTypeOffset, h[kTypeOffset]) + ": the type line is not 0, 1, 2 or 3");
    if (h[38] != '\r' || h[39] != '\n') problem("line 3 does not end at offset 38");
    const char* field = h + kCheckSumFieldOffset;
    uint32_t stored = 0;
    // Six spaces mean the field was never written; anything else that is not four digits and CR LF
    // gets the general message.
    if (ReadDigits(field, 4, stored) && field[4] == '\r' && field[5] == '\n')
        out.Stored = static_cast<uint16_t>(stored);
    else if (std::memcmp(field, "      ", kCheckSumFieldBytes) == 0)
        problem("the checksum field is blank: the conversion did not finish");
    else
        problem("the checksum field at offset 40 is not 4 hexadecimal digits and CR LF");
    // Checks offsets 46 to 511, and only the first byte that is not a space is named.
    for (size_t i = kCheckSumFieldOffset + kCheckSumFieldBytes; i < kHeaderBytes; ++i) {
        if (h[i] != ' ') {
            problem(ByteAt(i, h[i]) + ", not a space");
            break;
        }
    }
    return out;
}

}  // namespace hxw
