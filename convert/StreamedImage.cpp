/*
 * Implements the hand-off of the first part's base address to the second part's thread, and the
 * write buffer and file steps shared by the streamed image writers. A tail image blocks in
 * StartTail until the first part publishes its base or -1, then writes into the file the first
 * part created.
 */
#include "convert/StreamedImage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "convert/ConvertCommon.h"

namespace hxw {

void BaseHandOff::Publish(int64_t base) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Only the first call sets the value, so Wait's -1 after a real base changes nothing.
        if (set_) return;
        set_ = true;
        base_ = base;
    }
    ready_.notify_all();
}

int64_t BaseHandOff::Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    ready_.wait(hold, [this] { return set_; });
    return base_;
}

bool StreamedImage::Grow() {
    if (capacity_ >= kFullBuffer) return false;
    const size_t bigger = capacity_ * 4 < kFullBuffer ? capacity_ * 4 : kFullBuffer;
    // From 64 KiB the buffer grows to 256 KiB (a quarter, allowed at once); it grows to 1 MiB only
    // once flushed_ is a nonzero multiple of 1 MiB.
    if (bigger > kFullBuffer / 4 && (flushed_ < kFullBuffer || flushed_ % kFullBuffer != 0)) return false;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bigger]);
    if (!grown) return false;  // the buffer as it is still serves
    std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = bigger;
    return true;
}

bool StreamedImage::WriteBuffer() {
    // A tail image never writes its first lead_ bytes; lead_ is 0 after the first write.
    const size_t from = tail_ ? lead_ : 0;
    if (used_ > from && !WriteOut(buffer_.get() + from, used_ - from)) return false;
    used_ = lead_ = 0;
    return true;
}

bool StreamedImage::StartFirst() {
    buffer_.reset(new (std::nothrow) uint8_t[kFirstBuffer]);
    capacity_ = kFirstBuffer;
    if (!buffer_ || !OpenImageFile(file_, path_) || !file_.Unbuffered()) return false;
    std::memset(buffer_.get(), ' ', kHeaderRoom);
    used_ = lead_ = kHeaderRoom;
    return true;
}

bool StreamedImage::StartTail(uint32_t first) {
    buffer_.reset(new (std::nothrow) uint8_t[kFullBuffer]);
    capacity_ = kFullBuffer;
    const int64_t base = handOff_->Wait();
    // A base above first would put the tail's records before the image start.
    if (!buffer_ || base < 0 || base > first || !file_.Open(path_, "r+b") || !file_.Unbuffered()) return false;
    file_.WriteBackEvery(kWriteBackStep);
    base_ = static_cast<uint32_t>(base);
    first_ = next_ = first;
    return true;
}

bool StreamedImage::CloseWithHeader(uint32_t highest, HxwFileType type, uint16_t& sum) {
    sum = static_cast<uint16_t>(sum_);
    HxwHeader header = HxwHeader::For(type, base_, highest);
    header.CheckSum = sum;
    const bool ok = WriteHeaderBlock(file_, header);
    return file_.Close() && ok;
}

void StreamedImage::Discard() {
    // A file already closed by CloseWithHeader is still removed when started_ is set.
    const bool opened = file_.IsOpen() || started_;
    file_.Close();
    if (opened) RemoveFile(path_);
}

}  // namespace hxw
