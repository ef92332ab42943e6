// The common part of the writers that build an image in the pre-scan's one walk over the source
// (StreamedNormal.h for Normal, StreamedWordMode.h for the word modes): the file, its write buffer
// and the header written last, and the hand-off between the images of a source read in two parts
// at once (SplitScan.h).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/File.h"
#include "base/Interruption.h"
#include "convert/SourceRecords.h"
#include "image/HxwHeader.h"

namespace hxw {

// The base address of an image, passed from the image of a source's first part, which finds it
// at its first record, to the image of the second part, built on another thread meanwhile.
class BaseHandOff {
  public:
    // The first call counts; -1 says the first part holds no data record.
    void Publish(int64_t base);
    int64_t Wait();

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool set_ = false;
    int64_t base_ = -1;
};

// A visitor that builds the whole image while the pre-scan walks the source, into the file at
// path: a header's room first, then the body in address order.
class StreamedImage {
  public:
    explicit StreamedImage(std::string path) : path_(std::move(path)) {}
    virtual ~StreamedImage() { file_.Close(); }
    // Told of every data record the pre-scan accepts, in source order.
    virtual void Record(const DataRecord& record) = 0;
    // The walk saw only ascending records and every write went through.
    bool Usable() const { return started_ && !abandoned_; }
    const std::string& Path() const { return path_; }
    // Writes what is still missing, the header of base..highest with the sum in its field, and
    // closes the file; false on a failed write. The sum is left in sum.
    virtual bool Finish(uint32_t highest, uint16_t& sum) = 0;
    // Closes and removes the file.
    void Discard();

    // A source read in two parts at once (SplitScan.h): this image, of the first part, tells
    // handOff its base; the image MakeTail gives builds the second part's records into the same
    // file, at their places, once it knows that base.
    void ShareBase(BaseHandOff& handOff) { handOff_ = &handOff; }
    virtual std::unique_ptr<StreamedImage> MakeTail(BaseHandOff& handOff) const = 0;
    // The second part's image, on its thread, once its records are all in: what it holds out and
    // its file closed.
    virtual void FinishTail() = 0;
    // Takes on the second part's image (made by MakeTail), when its records continue this one's
    // in ascending order: what lies between is written and the sums are joined. False when they
    // do not (then this image is of no use).
    virtual bool Join(const StreamedImage& tail) = 0;

  protected:
    // The first part's image at its first record: opens the file and the write buffer, which
    // starts with the header's room (the header goes in last, when the range is known). False
    // when the file cannot be created.
    bool StartFirst();
    // The second part's image at its first record: waits for the base, then opens the file the
    // first part's image made and a full-size buffer (its sources are large); false when that
    // fails or the first part has no base at or below first. SeekTail then goes to the file
    // offset of its first byte.
    bool StartTail(uint32_t first);
    bool SeekTail(uint64_t offset) {
        used_ = lead_ = static_cast<size_t>(offset % kFullBuffer);
        return file_.Seek(offset);
    }
    // image made the second part's image of this one, told of handOff.
    static std::unique_ptr<StreamedImage> AsTail(std::unique_ptr<StreamedImage> image, BaseHandOff& handOff) {
        image->handOff_ = &handOff;
        image->tail_ = true;
        return image;
    }
    // The record's bytes when it continues the image in ascending order (decoded into scratch
    // when the pre-scan left them as text); null when it does not, and the walk is to be given up.
    const uint8_t* AscendingBytes(const DataRecord& record, uint8_t* scratch) const {
        if (record.Address < next_) return nullptr;  // behind what is written
        // An image of all 2^32 addresses cannot be described; the general passes refuse it.
        if (uint64_t{record.Address} + record.Count - base_ > 0xFFFFFFFFu) return nullptr;
        if (record.Bytes) return record.Bytes;
        DecodeBytes(record, scratch);
        return scratch;
    }
    // The write buffer starts small (a small source needs no more) and grows by this up to its
    // full size while the image goes on; true when it grew, false when it is as large as it gets
    // for now. It goes out only when full, so that the file is written in whole pieces of its size
    // at multiples of it: the system then keeps them in large pages. Beyond a quarter of the full
    // size it grows only once a full size is written, at a multiple of it: a small image goes
    // out in quarters, its writing out begun early.
    static constexpr size_t kFirstBuffer = size_t{64} << 10;
    static constexpr size_t kFullBuffer = size_t{1} << 20;
    static constexpr size_t kHeaderRoom = kHeaderBytes;
    bool Grow();
    // Writes the buffer out (but for a second part's lead) and empties it.
    bool WriteBuffer();
    // Writes n bytes straight to the file; flushed_ counts them.
    bool WriteOut(const uint8_t* data, size_t n) {
        // A safe point once per buffer: an interruption fails the write, which removes the image.
        if (Interrupted()) return false;
        flushed_ += n;
        return file_.Write(data, n);
    }
    // Once the whole body is written: the header of base_..highest for type
    // with the low 16 bits of sum_ in its field, and the file closed.
    bool CloseWithHeader(uint32_t highest, HxwFileType type, uint16_t& sum);

    std::string path_;
    File file_;
    bool started_ = false;
    bool abandoned_ = false;
    uint32_t base_ = 0;
    uint64_t next_ = 0;  // the address after the last byte written
    uint64_t sum_ = 0;   // of the data bytes written
    BaseHandOff* handOff_ = nullptr;
    bool tail_ = false;   // the image of a second part
    uint64_t first_ = 0;  // the first address the image of a second part holds
    uint64_t flushed_ = 0;  // bytes written from the buffer (and blank runs) so far
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    // The buffer's first lead_ bytes are no image data: the header's room (written), or in a
    // second part's image what lies before its first byte since the last multiple of the full
    // size (not written).
    size_t lead_ = 0;
};

}  // namespace hxw
