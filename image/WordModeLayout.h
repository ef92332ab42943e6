// The body of a 4Byte or 8Byte Mode image: blocks of 256 data bytes, each followed by the unit
// marks of the same 256 addresses. Block k holds the addresses base + 256k .. base + 256k + 255,
// where base is the lowest data address with its low 4 bits cleared (the header's start); the
// last block is whole, its addresses beyond the header's end blank.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/HxwHeader.h"

namespace hxw {

inline constexpr size_t kBlockAddresses = 256;
inline constexpr size_t kBlockBytes = 2 * kBlockAddresses;
// The marks of a block lie this far behind its data bytes.
inline constexpr size_t kMarkDistance = kBlockAddresses;

// The marks and the data byte each goes with.
inline constexpr uint8_t kMarkBlank = 0x00;  // no source byte; data FF
inline constexpr uint8_t kDataBlank = 0xFF;
inline constexpr uint8_t kMarkPad = 0x80;    // base up to the lowest data address, only at the start of block 0; data 00
inline constexpr uint8_t kDataPad = 0x00;
inline constexpr uint8_t kMarkPlain = 0x01;  // a source byte that starts no unit
// A source byte that starts a unit of 4 (4Byte Mode) or 8 (8Byte Mode) bytes: the mark is the
// unit's length.

// The file offset of the base address's mark, which the checksum page takes for a mode byte.
inline constexpr uint64_t kFirstMarkOffset = kBodyOffset + kMarkDistance;

constexpr uint32_t WordModeBase(uint32_t lowest) { return lowest & 0xFFFFFFF0u; }

// The body's length for addresses base..highest (addresses of them): whole blocks.
constexpr uint64_t WordModeBodyBytes(uint64_t addresses) {
    return (addresses + kBlockAddresses - 1) / kBlockAddresses * kBlockBytes;
}

// The body offset of the data byte of address base + d; its mark lies kMarkDistance further on.
constexpr uint64_t WordModeDataOffset(uint64_t d) { return d / kBlockAddresses * kBlockBytes + d % kBlockAddresses; }
constexpr uint64_t WordModeMarkOffset(uint64_t d) { return WordModeDataOffset(d) + kMarkDistance; }

// The mark of a source byte at address with remaining bytes after it in its record: the unit
// length (4 or 8, the word mode) where a whole unit starts there, plain otherwise. Units are
// never formed across records.
constexpr uint8_t UnitMark(uint32_t address, uint32_t remaining, uint8_t wordMode) {
    if (wordMode == 4) return (address % 4 == 0 && remaining >= 3) ? 4 : kMarkPlain;
    return (address % 8 == 0 && remaining >= 7) ? 8 : kMarkPlain;
}

// Checks a word-mode body block by block against the layout and tells which word mode its
// marks show. The first deviation is kept, naming its address and file offset.
class WordModeMarkCheck {
  public:
    // start: the header's start address (the body's first address).
    explicit WordModeMarkCheck(uint32_t start) : start_(start) {}
    // The next whole block: 256 data bytes, then their 256 marks.
    void Block(const uint8_t* block);
    // 4 or 8 when the marks show units of that length, 0 when they show none.
    uint8_t Mode() const { return mode_; }
    // Empty while the marks agree with the layout. The mode is still learnt after a deviation.
    const std::string& Problem() const { return problem_; }

  private:
    void Fail(std::string text) {
        if (problem_.empty()) problem_ = std::move(text);
    }

    uint32_t start_;
    uint64_t block_ = 0;
    uint64_t pads_ = 0;  // the pad's length so far
    bool leading_ = true;  // every mark so far was a pad
    uint8_t mode_ = 0;
    uint64_t modeAt_ = 0;  // the address of the first unit mark
    std::string problem_;
};

}  // namespace hxw
