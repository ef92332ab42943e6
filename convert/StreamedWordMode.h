// The 4Byte and 8Byte Mode conversions in one walk over the source, as StreamedNormal.h does for
// Normal: while the pre-scan validates the lines, this visitor builds the word-mode image block
// by block (256 data bytes, then their attributes) and keeps the data sum, as long as the
// records arrive in ascending address order without overlap. The file is then byte for byte
// what the blank image, the conversion pass and the sum pass would make; any other order gives
// the walk up and the general passes run instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/File.h"
#include "convert/StreamedImage.h"
#include "image/WordModeLayout.h"

namespace hxw {

class AscendingWordImage final : public StreamedImage {
  public:
    // mode: 4 or 8.
    AscendingWordImage(std::string path, uint8_t mode);

    void Record(const DataRecord& record) override;
    // Also false when highest is not the last address written.
    bool Finish(uint32_t highest, uint16_t& sum) override;

    // The second part's image keeps its first block (which the first part's last records may
    // share) for the join, and writes the blocks after it at their places.
    std::unique_ptr<StreamedImage> MakeTail(BaseHandOff& handOff) const override;
    void FinishTail() override;
    bool Join(const StreamedImage& tail) override;

  private:
    static constexpr size_t kBlock = kBlockBytes;
    // The open block lies in the buffer after the complete ones (used_ bytes); its first filled_
    // addresses are set, the rest is filled as the records come, blank where they leave gaps.
    uint8_t* Open() { return buffer_.get() + used_; }
    void FillTo(size_t to) {
        if (to <= filled_) return;
        std::memset(Open() + filled_, kDataBlank, to - filled_);
        std::memset(Open() + kMarkDistance + filled_, kMarkBlank, to - filled_);
        filled_ = to;
    }
    // Block number n becomes the open one, empty (block 0 with its pad).
    void Begin(uint64_t n);
    // The open block is complete: it is summed and kept, or in a second part's image, held back
    // when it is the first one. Then the blank blocks up to n and block n opens.
    bool OpenBlock(uint64_t n);
    // The open block joins the complete ones; room is made for the next.
    bool Advance();
    // The unit marks of the record of m bytes at address, into to.
    void Marks(uint8_t* to, uint32_t address, size_t m) const;
    void Abandon();

    uint8_t mode_;
    uint8_t pattern_[256 + 8];  // the unit marks of a record starting at an aligned address
    size_t filled_ = 0;
    uint32_t pad_ = 0;      // addresses of block 0 before the lowest one
    uint64_t blockNo_ = 0;  // the open block
    // The second part's first block, kept back (headNo_ its number, its first headFilled_
    // addresses set); and in the first part's image, whether the last block went out already at
    // the join.
    uint64_t headNo_ = 0;
    uint8_t head_[kBlock];
    size_t headFilled_ = 0;
    bool lastWritten_ = false;
};

}  // namespace hxw
