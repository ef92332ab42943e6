#include "convert/StreamedNormal.h"

#include <cstring>
#include <new>

#include "checksum/Kernels.h"
#include "convert/ShortCopy.h"
#include "convert/SourceRecords.h"

namespace hxw {

void AscendingImage::Abandon() {
    abandoned_ = true;
    buffer_.reset();
    blank_.reset();
}

std::unique_ptr<StreamedImage> AscendingImage::MakeTail(BaseHandOff& handOff) const {
    return AsTail(std::make_unique<AscendingImage>(path_), handOff);
}

void AscendingImage::Record(const DataRecord& record) {
    if (abandoned_) return;
    if (!started_) {
        started_ = true;
        if (tail_) {
            // From its first record's place on; the first part's image writes what lies before.
            if (!StartTail(record.Address) || !SeekTail(kBodyOffset + (first_ - base_))) return Abandon();
        } else {
            if (!StartFirst()) return Abandon();
            base_ = record.Address & ~(StartAlignment(HxwFileType::Normal) - 1);
            next_ = base_;
            if (handOff_) handOff_->Publish(base_);
        }
    }
    uint8_t bytes[256];
    const uint8_t* data = AscendingBytes(record, bytes);
    if (!data) return Abandon();
    if (!Fill(record.Address - next_) || !Put(data, record.Count)) return Abandon();
    next_ = uint64_t{record.Address} + record.Count;
}

bool AscendingImage::Fill(uint64_t count) {
    while (count > 0) {
        if (used_ == capacity_ && !Grow() && !Flush()) return false;
        if (used_ == 0 && count >= kFullBuffer) {
            // Long blank runs go out from one block of FF, their sum counted without reading them.
            if (!blank_) {
                blank_.reset(new (std::nothrow) uint8_t[kFullBuffer]);
                if (!blank_) return false;
                std::memset(blank_.get(), 0xFF, kFullBuffer);
            }
            for (; count >= kFullBuffer; count -= kFullBuffer) {
                if (!WriteOut(blank_.get(), kFullBuffer)) return false;
                sum_ += 0xFFull * kFullBuffer;
            }
            continue;
        }
        const size_t part = static_cast<size_t>(count < capacity_ - used_ ? count : capacity_ - used_);
        std::memset(buffer_.get() + used_, 0xFF, part);
        used_ += part;
        count -= part;
    }
    return true;
}

bool AscendingImage::Put(const uint8_t* data, size_t n) {
    if (capacity_ - used_ < n && !Grow()) {
        // The buffer goes out full; the rest of the record starts the next one.
        const size_t part = capacity_ - used_;
        std::memcpy(buffer_.get() + used_, data, part);
        used_ = capacity_;
        if (!Flush()) return false;
        data += part;
        n -= part;
    }
    CopyShort(buffer_.get() + used_, data, n);
    used_ += n;
    return true;
}

bool AscendingImage::Flush() {
    sum_ += ByteSum(buffer_.get() + lead_, used_ - lead_);
    return WriteBuffer();
}

void AscendingImage::FinishTail() {
    if (started_ && !abandoned_ && !Flush()) Abandon();
    if (!file_.Close()) abandoned_ = true;
}

bool AscendingImage::Join(const StreamedImage& other) {
    const auto& tail = static_cast<const AscendingImage&>(other);
    if (!tail.started_) return true;  // the second part holds no data
    if (abandoned_ || !started_ || tail.abandoned_ || tail.base_ != base_ || tail.first_ < next_) {
        Abandon();
        return false;
    }
    // Up to the second part's first byte; from there on the file holds its image already.
    if (!Fill(tail.first_ - next_) || !Flush()) {
        Abandon();
        return false;
    }
    sum_ += tail.sum_;
    next_ = tail.next_;
    return true;
}

bool AscendingImage::Finish(uint32_t highest, uint16_t& sum) {
    // The body runs from base to highest, and every byte of it has been written and summed.
    if (!Flush() || highest + uint64_t{1} != next_) {
        file_.Close();
        return false;
    }
    return CloseWithHeader(highest, HxwFileType::Normal, sum);
}

}  // namespace hxw
