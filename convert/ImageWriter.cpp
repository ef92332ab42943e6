/*
 * Writes an image body through one memory window that slides forward over it. Each window is first
 * filled with blank content by the fill callback, and writes that land in it are copied there. A
 * full window is flushed to the file before the next one opens, while writes behind the window go
 * straight to disk. Finish flushes the rest, so any body byte never written keeps its blank
 * content. After one failed write, every later Write and Finish returns false.
 */
#include "convert/ImageWriter.h"

#include <algorithm>
#include <cstring>

#include "base/File.h"
#include "base/Interruption.h"

namespace hxw {
namespace {
// No larger than the body: a small image needs no large window.
size_t WindowFor(size_t window, uint64_t bodySize) {
    // For example, a 1 MiB window over a 600-byte body gives 600, and an empty body gives 1, so
    // the buffer is never of size zero.
    return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(window, bodySize)));
}
}  // namespace

ImageWriter::ImageWriter(File& file, uint64_t bodyOffset, uint64_t bodySize, BlankFill fill, size_t window)
    : file_(file),
      bodyOffset_(bodyOffset),
      bodySize_(bodySize),
      fill_(std::move(fill)),
      capacity_(WindowFor(window, bodySize)),
      window_(new uint8_t[capacity_]) {
    OpenWindow(0);
}

void ImageWriter::OpenWindow(uint64_t start) {
    windowStart_ = start;
    // The last window is shorter: a 10-byte body with capacity 4 gives 0..3, 4..7 and 8..9. At
    // start == bodySize the length is 0 and nothing is filled.
    windowLength_ = static_cast<size_t>(std::min<uint64_t>(capacity_, bodySize_ - start));
    if (windowLength_) fill_(window_.get(), start, windowLength_);
}

bool ImageWriter::FlushWindow() {
    if (windowLength_ == 0) return true;
    // A safe point once per window: an interruption fails the write, which removes the image.
    if (Interrupted()) return false;
    if (!file_.Seek(bodyOffset_ + windowStart_) || !file_.Write(window_.get(), windowLength_)) return false;
    // This leaves windowStart_ at the start of the next window, where Write and Finish reopen it.
    windowStart_ += windowLength_;
    windowLength_ = 0;
    return true;
}

bool ImageWriter::Write(uint64_t offset, const uint8_t* data, size_t n) {
    if (failed_) return false;
    while (n > 0) {
        if (offset < windowStart_) {
            // Behind the window: that part of the body is on disk already.
            const size_t part = static_cast<size_t>(std::min<uint64_t>(n, windowStart_ - offset));
            if (!file_.Seek(bodyOffset_ + offset) || !file_.Write(data, part)) return !(failed_ = true);
            offset += part;
            data += part;
            n -= part;
            continue;
        }
        if (offset >= windowStart_ + windowLength_) {
            // The offset lies beyond a window that already reaches the body's end.
            if (windowStart_ + windowLength_ >= bodySize_) return !(failed_ = true);  // past the body
            // The window moves one step at a time, so a write far ahead flushes every window in
            // between with its blank content.
            if (!FlushWindow()) return !(failed_ = true);
            OpenWindow(windowStart_);
            continue;
        }
        const size_t at = static_cast<size_t>(offset - windowStart_);
        const size_t part = std::min(n, windowLength_ - at);
        std::memcpy(window_.get() + at, data, part);
        offset += part;
        data += part;
        n -= part;
    }
    return true;
}

bool ImageWriter::Finish() {
    if (failed_) return false;
    for (;;) {
        if (!FlushWindow()) return !(failed_ = true);
        if (windowStart_ >= bodySize_) return true;
        OpenWindow(windowStart_);
    }
}

}  // namespace hxw
