/*
 * Validates a 4Byte or 8Byte Mode body one 512-byte block at a time. For each of a block's 256
 * addresses, it pairs the data byte with the mark 256 bytes behind it and checks them against the
 * blank, pad, plain and unit-mark rules. The check keeps state across calls: the block count, the
 * pad run, whether only pads were seen, and the first unit mark. Blocks must therefore be given in
 * body order from block 0.
 */
#include "image/WordModeLayout.h"

#include "base/Format.h"

namespace hxw {
namespace {
// The pad runs from the base up to the lowest data address, fewer than 16 addresses.
constexpr uint64_t kLongestPad = 15;
}  // namespace

void WordModeMarkCheck::Block(const uint8_t* block) {
    for (uint64_t j = 0; j < kBlockAddresses; ++j) {
        // d counts addresses from the header's start across all blocks so far. For example, block
        // 1 with j = 1 gives d = 257: its data byte is at body offset 513 and its mark at 769.
        const uint64_t d = block_ * kBlockAddresses + j;
        const uint64_t address = uint64_t{start_} + d;
        const uint8_t data = block[j];
        const uint8_t mark = block[kMarkDistance + j];
        const unsigned long long dataAt = kBodyOffset + WordModeDataOffset(d);
        const unsigned long long markAt = kBodyOffset + WordModeMarkOffset(d);
        const auto where = Format("address %08llXh (offset %08llXh)", static_cast<unsigned long long>(address), markAt);
        // Once any other mark is seen, leading_ stays false, so pads are accepted only as one
        // unbroken run from the first address.
        if (mark != kMarkPad) leading_ = false;
        switch (mark) {
            case kMarkBlank:
                if (data != kDataBlank)
                    Fail(Format("the blank address %08llXh holds data %02Xh at offset %08llXh, not FFh",
                                static_cast<unsigned long long>(address), data, dataAt));
                break;
            case kMarkPad:
                if (!leading_ || pads_ >= kLongestPad) {
                    Fail("the pad mark 80h of " + where + " lies outside the pad at the start of block 0");
                    break;
                }
                ++pads_;
                if (data != kDataPad)
                    Fail(Format("the pad address %08llXh holds data %02Xh at offset %08llXh, not 00h",
                                static_cast<unsigned long long>(address), data, dataAt));
                break;
            case kMarkPlain:
                break;
            case 4:
            case 8:
                // A unit mark must sit on a multiple of its own length. A mark of 8 at address
                // 1004h fails (1004h % 8 = 4), while 4 there passes.
                if (address % mark != 0) {
                    Fail(Format("the unit mark %02Xh of ", mark) + where + Format(" is not on a multiple of %u", mark));
                } else if (mode_ != 0 && mode_ != mark) {
                    Fail(Format("the unit mark %02Xh of ", mark) + where +
                         Format(" differs from the %02Xh of address %08llXh: 4Byte and 8Byte marks together", mode_,
                                static_cast<unsigned long long>(modeAt_)));
                } else if (mode_ == 0) {
                    mode_ = mark;
                    modeAt_ = address;
                }
                break;
            default:
                Fail("the unit mark of " + where +
                     Format(" is %02Xh, not one of 00h, 80h, 01h, 04h, 08h", mark));
                break;
        }
    }
    ++block_;
}

}  // namespace hxw
