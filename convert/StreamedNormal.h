// The Normal Auto conversion in one walk over the source. The pre-scan's walk validates every
// line as always; while it does, this visitor writes each data record straight into the image
// and keeps the image's sum, as long as the records arrive in ascending address order without
// overlap. Then every byte is written once, in order, and nothing needs reading back: the
// file is byte for byte what the pre-fill, place and sum passes would make. Any other order
// gives the walk up, and the conversion takes the general passes instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/SourceRecords.h"
#include "convert/StreamedImage.h"

namespace hxw {

class AscendingImage final : public StreamedImage {
  public:
    explicit AscendingImage(std::string path) : StreamedImage(std::move(path)) {}

    void Record(const DataRecord& record) override;
    bool Finish(uint32_t highest, uint16_t& sum) override;

    std::unique_ptr<StreamedImage> MakeTail(BaseHandOff& handOff) const override;
    void FinishTail() override;
    bool Join(const StreamedImage& tail) override;

  private:
    bool Fill(uint64_t count);
    bool Put(const uint8_t* data, size_t n);
    bool Flush();
    void Abandon();

    std::unique_ptr<uint8_t[]> blank_;
};

}  // namespace hxw
