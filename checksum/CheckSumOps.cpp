/*
 * Computes sum-total, one's-complement and CRC checksums over the body of an HXW image, and can
 * write a sum back into the header's checksum field. Each public method opens the file itself,
 * reads the header's start and end addresses through OpenImage, seeks to the body and hands it to
 * StreamBody, whose lambda folds every piece into a running sum or CRC. Every path stores its
 * result code in the shared state's LastResult and, on success, the 16-bit value in LastCheckSum.
 * CheckSumFile reads the header type first and picks the walk; both overloads of
 * OnesComplementImage and CrcImage go through ComplementOrCrc.
 */
#include "checksum/CheckSumOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/File.h"
#include "base/Interruption.h"
#include "base/ResultCodes.h"
#include "checksum/Kernels.h"
#include "image/HxwHeader.h"
#include "image/ImageType.h"
#include "image/WordModeLayout.h"

namespace {
using hxw::kBodyOffset;
// Upper bound of the read buffer: StreamBody allocates min(kChunk, size) bytes, so a small body
// gets a buffer of its own size.
constexpr size_t kChunk = 1 << 20;

// The address range the header declares, both ends inclusive, so it covers end - start + 1
// addresses.
struct HeaderRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// Opens path for reading and takes the start and end address fields. 0x7000 when it cannot be
// opened, 0x7005 when the file is too short to hold them, 0x8000 when end lies below start.
uint32_t OpenImage(hxw::File& file, const std::string& path, HeaderRange& range) {
    if (!file.Open(path, "rb")) return rc::FileOpen;
    char head[hxw::kRangeBytes];
    if (!file.ReadExact(head, sizeof head)) return rc::FileRead;
    return hxw::ReadHeaderRange(head, sizeof head, range.start, range.end);
}

// Streams size bytes from the file's current position into consume(data, n); n is always even
// except possibly for the last piece. 0x7005 when the file ends early.
template <class Consume>
uint32_t StreamBody(hxw::File& file, uint64_t size, Progress* progress, Consume consume) {
    // The max with 1 keeps the buffer non-empty when size is 0; the loop then never runs and Ok
    // comes back with the bar at 0.
    const size_t chunk = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(kChunk, size)));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunk]);
    if (progress) {
        progress->SetRange(0, 1000);
        progress->SetPos(0);
    }
    uint64_t done = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, size - done));
        // A safe point once per chunk.
        if (hxw::Interrupted()) return rc::Interrupted;
        if (!file.ReadExact(buffer.get(), want)) return rc::FileRead;
        consume(buffer.get(), want);
        done += want;
        // size is non-zero inside the loop, so the division is defined; 512 KiB done of a 2 MiB
        // body gives position 250.
        if (progress) progress->SetPos(static_cast<uint32_t>(done * 1000 / size));
    }
    return rc::Ok;
}

// Byte sum of data.
uint32_t ByteSum(const uint8_t* data, size_t n) { return static_cast<uint32_t>(hxw::ByteSum(data, n)); }

// Sum of the little-endian 16-bit words of data (n even), modulo 65536.
uint32_t WordSum(const uint8_t* data, size_t n) {
    // A little-endian word is its even byte plus 256 times its odd byte, so the word sum is low +
    // (high << 8): bytes 01 02 give 1 + 512 = 0x0201. The mask drops an odd trailing byte.
    uint64_t low = 0, high = 0;
    hxw::EvenOddSums(data, n & ~size_t{1}, low, high);
    return static_cast<uint32_t>(low + (high << 8));
}
}  // namespace

uint32_t ReadHxwHeaderInfo(const std::string& path, HxwHeaderInfo& info) {
    // Reset first so that any early return leaves Type 0 and ModeByte -1.
    info = HxwHeaderInfo{};
    hxw::File file;
    if (!file.Open(path, "rb")) return rc::FileOpen;
    // The three lines lie in the 512-byte header; a longer first line cannot be the magic anyway.
    char text[4096];
    // Read may return fewer bytes than asked; passing got keeps the parser within what was read.
    const size_t got = file.Read(text, sizeof text);
    if (const uint32_t code = hxw::ParseHeaderLines(text, got, info.Type)) return code;
    if (info.Type == hxw::kWordModeHeaderType) {
        uint8_t mode = 0;
        // When the seek or the read fails, ModeByte stays -1, which CheckSumFile turns into
        // FileRead if it has to refuse the file.
        if (file.Seek(hxw::kFirstMarkOffset) && file.ReadExact(&mode, 1)) info.ModeByte = mode;
    }
    return rc::Ok;
}

uint32_t CheckSumOps::CheckSumFile(const std::string& path, uint8_t kind, uint32_t crcInit, bool manual,
                                   uint32_t start, uint32_t end) {
    // The file is read more than once: a pipe or a device (which may never end) is no image.
    if (hxw::KindOf(path) == hxw::PathKind::Other) return state_.LastResult = rc::FileOpen;
    HxwHeaderInfo info;
    if (const uint32_t code = ReadHxwHeaderInfo(path, info)) return state_.LastResult = code;
    const CheckSumKind asked = hxw::KindFromStored(kind);
    const bool wordMode = info.Type == hxw::kWordModeHeaderType;
    const std::optional<HxwFileType> type = hxw::FileTypeOfHeader(info.Type);
    // One's complement and CRC are of Normal images only; the refusal names the file's type, the
    // word modes by the byte where a mode byte would be.
    if (asked != CheckSumKind::SumTotal && type != HxwFileType::Normal) {
        uint32_t code = rc::HxwFormat00;
        if (type == HxwFileType::Series720) code = rc::Hxw720;
        if (type == HxwFileType::Series4500) code = rc::Hxw4500;
        if (wordMode && info.ModeByte < 0) code = rc::FileRead;
        if (wordMode && hxw::FileTypeOfWordMode(info.ModeByte) == HxwFileType::Byte4Mode) code = rc::Hxw4Byte;
        if (wordMode && hxw::FileTypeOfWordMode(info.ModeByte) == HxwFileType::Byte8Mode) code = rc::Hxw8Byte;
        return state_.LastResult = code;
    }
    // Reached only for a sum total or a Normal type; word-mode files take their own walk, and none
    // of these paths writes back.
    if (wordMode) return SumWordModeImage(path, false);
    if (!type) return state_.LastResult = rc::HxwFormat00;
    if (asked == CheckSumKind::SumTotal) return SumImage(path, info.Type, false);
    if (asked == CheckSumKind::OnesComplement)
        return manual ? OnesComplementImage(path, start, end) : OnesComplementImage(path);
    return manual ? CrcImage(path, crcInit, start, end) : CrcImage(path, crcInit);
}

uint32_t CheckSumOps::SumImage(const std::string& path, uint32_t type, bool writeBack) {
    hxw::File file;
    HeaderRange range;
    if (const uint32_t code = OpenImage(file, path, range)) return state_.LastResult = code;
    // Computed in 64 bits so that start 0 and end 0xFFFFFFFF give 2^32 instead of wrapping to 0.
    const uint64_t count = uint64_t{range.end} - range.start + 1;
    // A non-zero type means two body bytes per address, summed as 16-bit words; type 0 sums one
    // byte per address.
    const bool words = type != 0;
    uint32_t sum = 0;
    if (!file.Seek(kBodyOffset)) return state_.LastResult = rc::FileRead;
    const uint32_t code = StreamBody(
        file, words ? count * 2 : count, writeBack ? nullptr : checkSumProgress_,
        [&](const uint8_t* data, size_t n) { sum += words ? WordSum(data, n) : ByteSum(data, n); });
    // The read handle is closed before WriteCheckSumField opens the file again for update.
    file.Close();
    if (code) return state_.LastResult = code;
    state_.LastCheckSum = static_cast<uint16_t>(sum);
    // With writeBack the progress bar was not driven, and LastResult comes from the write.
    if (writeBack) return WriteCheckSumField(path, state_.LastCheckSum);
    return state_.LastResult = rc::Ok;
}

uint32_t CheckSumOps::SumWordModeImage(const std::string& path, bool writeBack) {
    hxw::File file;
    HeaderRange range;
    if (const uint32_t code = OpenImage(file, path, range)) return state_.LastResult = code;
    const uint32_t base = hxw::WordModeBase(range.start);
    // Every address of base..end has its data byte; blocks past that are passed over.
    const uint64_t addresses = uint64_t{range.end} - base + 1;
    const uint64_t blocks = hxw::WordModeBodyBytes(addresses) / hxw::kBlockBytes;
    const uint32_t skip = range.start - base;  // pad bytes before the header start do not count
    uint32_t sum = 0;
    uint64_t block = 0;
    if (!file.Seek(kBodyOffset)) return state_.LastResult = rc::FileRead;
    const uint32_t code = StreamBody(file, blocks * hxw::kBlockBytes, writeBack ? nullptr : checkSumProgress_,
                                     [&](const uint8_t* data, size_t n) {
                                         // Each 512-byte block carries 256 address bytes in its
                                         // first half; its second half is never summed. block is
                                         // captured by reference, so numbering continues across
                                         // pieces. Example: skip 3 and addresses 300 sum bytes
                                         // 3..255 of block 0 and bytes 0..43 of block 1, the
                                         // addresses 256..299.
                                         for (size_t at = 0; at + 512 <= n; at += 512, ++block) {
                                             const uint64_t first = block * 256;
                                             size_t from = 0;
                                             size_t to = 256;
                                             if (first < skip) from = static_cast<size_t>(skip - first);
                                             if (first + 256 > addresses)
                                                 to = static_cast<size_t>(addresses - first);
                                             if (from < to) sum += ByteSum(data + at + from, to - from);
                                         }
                                     });
    file.Close();
    if (code) return state_.LastResult = code;
    state_.LastCheckSum = static_cast<uint16_t>(sum);
    if (writeBack) return WriteCheckSumField(path, state_.LastCheckSum);
    return state_.LastResult = rc::Ok;
}

uint32_t CheckSumOps::ComplementOrCrc(const std::string& path, bool crc, uint32_t crcInit, Domain domain,
                                      uint32_t start, uint32_t end) {
    hxw::File file;
    HeaderRange range;
    if (const uint32_t code = OpenImage(file, path, range)) return state_.LastResult = code;
    uint32_t first = range.start;
    uint32_t last = range.end;
    // Manual bounds must lie inside the header range; the tests run in this order, so a start
    // below the range and an end above it report StartAddress.
    if (domain == Domain::Manual) {
        if (start < range.start) return state_.LastResult = rc::StartAddress;
        if (end > range.end) return state_.LastResult = rc::EndAddress;
        if (start > end) return state_.LastResult = rc::Address;
        first = start;
        last = end;
    }
    // One body byte per address, so address first sits first - range.start bytes past the body
    // start.
    if (!file.Seek(kBodyOffset + (first - range.start))) return state_.LastResult = rc::FileRead;
    uint32_t sum = 0;
    // Only the low 16 bits of crcInit seed the CRC.
    uint16_t value = static_cast<uint16_t>(crcInit);
    const uint32_t code =
        StreamBody(file, uint64_t{last} - first + 1, checkSumProgress_, [&](const uint8_t* data, size_t n) {
            if (crc)
                value = hxw::Crc16(value, data, n);
            else
                sum += ByteSum(data, n);
        });
    file.Close();
    if (code) return state_.LastResult = code;
    // One's complement of the low 16 bits of the byte sum: a sum of 0x1234 stores 0xEDCB.
    state_.LastCheckSum = crc ? value : static_cast<uint16_t>(~sum);
    return state_.LastResult = rc::Ok;
}

uint32_t CheckSumOps::OnesComplementImage(const std::string& path) {
    // The addresses are unused in the Header domain and crcInit is unused for a complement, so
    // zeros are passed.
    return ComplementOrCrc(path, false, 0, Domain::Header, 0, 0);
}

uint32_t CheckSumOps::OnesComplementImage(const std::string& path, uint32_t start, uint32_t end) {
    return ComplementOrCrc(path, false, 0, Domain::Manual, start, end);
}

uint32_t CheckSumOps::CrcImage(const std::string& path, uint32_t crcInit) {
    return ComplementOrCrc(path, true, crcInit, Domain::Header, 0, 0);
}

uint32_t CheckSumOps::CrcImage(const std::string& path, uint32_t crcInit, uint32_t start, uint32_t end) {
    return ComplementOrCrc(path, true, crcInit, Domain::Manual, start, end);
}

uint32_t CheckSumOps::WriteCheckSumField(const std::string& path, uint16_t value) {
    hxw::File file;
    // r+b updates the existing file in place without truncating it and fails when the file does
    // not exist.
    if (!file.Open(path, "r+b")) return state_.LastResult = rc::FileOpen;
    char field[hxw::kCheckSumFieldBytes];
    hxw::FormatCheckSumField(value, field);
    if (!file.Seek(hxw::kCheckSumFieldOffset) || !file.Write(field, sizeof field))
        return state_.LastResult = rc::FileWrite;
    // Close's result is checked too, so a failure reported at closing counts as a write failure.
    if (!file.Close()) return state_.LastResult = rc::FileWrite;
    return state_.LastResult = rc::Ok;
}
