#include "convert/StreamedWordMode.h"

#include <cstring>
#include <new>

#include "checksum/Kernels.h"
#include "convert/ShortCopy.h"
#include "convert/SourceRecords.h"

namespace hxw {
namespace {
constexpr uint8_t kOnes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
}  // namespace

AscendingWordImage::AscendingWordImage(std::string path, uint8_t mode)
    : StreamedImage(std::move(path)), mode_(mode) {
    for (size_t i = 0; i < sizeof pattern_; ++i) pattern_[i] = i % mode == 0 ? mode : 1;
}

void AscendingWordImage::Abandon() {
    abandoned_ = true;
    buffer_.reset();
}

bool AscendingWordImage::Advance() {
    used_ += kBlock;
    return capacity_ - used_ >= kBlock || Grow() || WriteBuffer();
}

void AscendingWordImage::Marks(uint8_t* to, uint32_t address, size_t m) const {
    // A unit mark on every aligned address with a whole unit left in the record, 1 elsewhere: the
    // periodic pattern from the record's first address on, its last mode - 1 places 1.
    const uint8_t* marks = pattern_ + (address & (mode_ - 1u));
    const size_t ones = m < mode_ - 1u ? m : mode_ - 1u;
    if (m >= 8) {
        std::memcpy(to + m - 8, kOnes, 8);
        CopyShort(to, marks, m - ones);
    } else {
        CopyShort(to, marks, m);
        for (size_t i = m - ones; i < m; ++i) to[i] = 1;
    }
}

void AscendingWordImage::Begin(uint64_t n) {
    blockNo_ = n;
    filled_ = 0;
    if (n == 0 && !tail_) {
        std::memset(Open(), kDataPad, pad_);
        std::memset(Open() + kMarkDistance, kMarkPad, pad_);
        filled_ = pad_;
    }
}

bool AscendingWordImage::OpenBlock(uint64_t n) {
    FillTo(kBlockAddresses);
    if (tail_ && blockNo_ == headNo_) {
        // A second part's first block waits for the join; the blocks after it go out.
        std::memcpy(head_, Open(), kBlock);
        headFilled_ = kBlockAddresses;
    } else {
        // Every data byte of a complete block counts.
        sum_ += ByteSum(Open(), kBlockAddresses);
        if (!Advance()) return false;
    }
    for (uint64_t b = blockNo_ + 1; b < n; ++b) {
        std::memset(Open(), kDataBlank, kBlockAddresses);
        std::memset(Open() + kMarkDistance, kMarkBlank, kBlockAddresses);
        sum_ += uint64_t{kDataBlank} * kBlockAddresses;
        if (!Advance()) return false;
    }
    Begin(n);
    return true;
}

void AscendingWordImage::Record(const DataRecord& record) {
    if (abandoned_) return;
    if (!started_) {
        started_ = true;
        if (tail_) {
            // Its first block is held back; the file gets the blocks after it.
            if (!StartTail(record.Address)) return Abandon();
            headNo_ = (record.Address - base_) / kBlockAddresses;
            if (!SeekTail(kBodyOffset + (headNo_ + 1) * kBlock)) return Abandon();
            Begin(headNo_);
        } else {
            if (!StartFirst()) return Abandon();
            base_ = WordModeBase(record.Address);
            pad_ = record.Address - base_;
            next_ = record.Address;
            Begin(0);
            if (handOff_) handOff_->Publish(base_);
        }
    }
    uint8_t bytes[256];
    const uint8_t* data = AscendingBytes(record, bytes);
    if (!data) return Abandon();
    const size_t m = record.Count;
    const uint64_t d = uint64_t{record.Address} - base_;
    const size_t in = static_cast<size_t>(d % kBlockAddresses);
    if (m > 0 && in + m <= kBlockAddresses) {
        // The whole record in one block, written where it belongs.
        if (d / kBlockAddresses != blockNo_ && !OpenBlock(d / kBlockAddresses)) return Abandon();
        FillTo(in);
        CopyShort(Open() + in, data, m);
        Marks(Open() + kMarkDistance + in, record.Address, m);
        filled_ = in + m;
    } else {
        uint8_t attributes[256];
        Marks(attributes, record.Address, m);
        for (size_t i = 0; i < m;) {
            const uint64_t at = d + i;
            if (at / kBlockAddresses != blockNo_ && !OpenBlock(at / kBlockAddresses)) return Abandon();
            const size_t inBlock = static_cast<size_t>(at % kBlockAddresses);
            const size_t run = m - i < kBlockAddresses - inBlock ? m - i : kBlockAddresses - inBlock;
            FillTo(inBlock);
            CopyShort(Open() + inBlock, data + i, run);
            CopyShort(Open() + kMarkDistance + inBlock, attributes + i, run);
            filled_ = inBlock + run;
            i += run;
        }
    }
    next_ = uint64_t{record.Address} + m;
}

std::unique_ptr<StreamedImage> AscendingWordImage::MakeTail(BaseHandOff& handOff) const {
    return AsTail(std::make_unique<AscendingWordImage>(path_, mode_), handOff);
}

void AscendingWordImage::FinishTail() {
    if (started_ && !abandoned_) {
        if (blockNo_ == headNo_) {
            std::memcpy(head_, Open(), kBlock);
            headFilled_ = filled_;
        } else {
            // The last block: only the data bytes up to the last address count.
            FillTo(kBlockAddresses);
            sum_ += ByteSum(Open(), static_cast<size_t>((next_ - 1 - base_) % kBlockAddresses) + 1);
            used_ += kBlock;
        }
        if (!WriteBuffer()) Abandon();
    }
    if (!file_.Close()) abandoned_ = true;
}

bool AscendingWordImage::Join(const StreamedImage& other) {
    const auto& tail = static_cast<const AscendingWordImage&>(other);
    if (!tail.started_) return true;  // the second part holds no data
    if (abandoned_ || !started_ || tail.abandoned_ || tail.base_ != base_ || tail.first_ < next_ ||
        (tail.headNo_ != blockNo_ && !OpenBlock(tail.headNo_))) {
        Abandon();
        return false;
    }
    // The second part's first block from its first address on: above every byte of this one's.
    const size_t from = static_cast<size_t>((tail.first_ - base_) % kBlockAddresses);
    FillTo(from);
    if (tail.headFilled_ > from) {
        std::memcpy(Open() + from, tail.head_ + from, tail.headFilled_ - from);
        std::memcpy(Open() + kMarkDistance + from, tail.head_ + kMarkDistance + from, tail.headFilled_ - from);
        filled_ = tail.headFilled_;
    }
    next_ = tail.next_;
    if (tail.blockNo_ != tail.headNo_) {
        // The file holds the second part's blocks after this one: it goes out whole, and the
        // second part's sum counts the rest.
        sum_ += ByteSum(Open(), kBlockAddresses);
        used_ += kBlock;
        if (!WriteBuffer()) {
            Abandon();
            return false;
        }
        sum_ += tail.sum_;
        blockNo_ = tail.blockNo_;
        lastWritten_ = true;
    }
    return true;
}

bool AscendingWordImage::Finish(uint32_t highest, uint16_t& sum) {
    if (highest + uint64_t{1} != next_) {
        file_.Close();
        return false;
    }
    if (!lastWritten_) {
        // The last block: only the data bytes up to the highest address count.
        FillTo(kBlockAddresses);
        sum_ += ByteSum(Open(), static_cast<size_t>((uint64_t{highest} - base_) % kBlockAddresses) + 1);
        used_ += kBlock;
    }
    if (!WriteBuffer()) {
        file_.Close();
        return false;
    }
    return CloseWithHeader(highest, FileTypeOfWordMode(mode_).value_or(HxwFileType::Byte4Mode), sum);
}

}  // namespace hxw
