// The HXW reader of the checksum operations on arbitrary files: header lines, address fields,
// type and mode byte, short bodies. The first byte picks the kind and the domain. The image
// model's strict header check and word-mode mark check (inspect's readers) read the same bytes.
#include <cstdint>
#include <cstring>

#include "FuzzTempDir.h"
#include "engine/HxwConverter.h"
#include "image/HxwHeader.h"
#include "image/WordModeLayout.h"

namespace {
using Engine = HxwConverter;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t kind = data[0] % 3;
    const bool manual = data[0] & 0x4;
    const uint32_t start = data[1] * 0x10u, end = start + data[2];
    const fuzzdir::Scope dir;
    const std::string path = dir.Path("in.hxw");
    fuzzdir::Write(path, data + 3, size - 3);
    Engine engine;
    engine.CheckSumFile(path, kind, 0xFFFF, manual, start, end);
    if (data[0] & 0x80) engine.SumImage(path, data[0] & 0x40 ? 1 : 0, true);
    if (data[0] & 0x20) engine.SumWordModeImage(path, false);

    const uint8_t* file = data + 3;
    const size_t bytes = size - 3;
    uint8_t type = 0;
    hxw::ParseHeaderLines(reinterpret_cast<const char*>(file), bytes, type);
    uint32_t first = 0, last = 0;
    hxw::ReadHeaderRange(reinterpret_cast<const char*>(file), bytes, first, last);
    if (bytes >= hxw::kHeaderBytes) {
        char header[hxw::kHeaderBytes];
        std::memcpy(header, file, sizeof header);
        const hxw::HeaderCheck check = hxw::CheckHeader(header);
        hxw::WordModeMarkCheck marks(check.Start);
        for (size_t at = hxw::kHeaderBytes; at + hxw::kBlockBytes <= bytes; at += hxw::kBlockBytes) marks.Block(file + at);
    }
    return 0;
}
