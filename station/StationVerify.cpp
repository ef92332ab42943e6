/*
 * Checks a unit's download by reading it back. VerifyUnitFile first asks the unit for the name and
 * size of the file it holds, then uploads that file into a temporary folder that FolderGuard
 * removes on every return. Compare then walks the sent and returned files in 64 KiB chunks to the
 * first differing byte. A nonzero code comes back only when the unit failed to answer; any other
 * failure, a differing file included, returns 0 with same false and the reason in verdict.
 */
#include "station/StationVerify.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/File.h"
#include "base/ResultCodes.h"
#include "engine/HxwConverter.h"

namespace {
// The folder is made on construction; an empty name means it could not be made, and then nothing
// is removed.
struct FolderGuard {
    std::string folder = hxw::CreateTempFolder("tessmark-verify-");
    ~FolderGuard() {
        if (!folder.empty()) hxw::RemoveTree(folder);
    }
};

// b is a byte, or -1 for a file that ended first: 0x3A gives "3Ah", and -1 gives "end of file".
std::string ByteText(int b) {
    if (b < 0) return "end of file";
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", unsigned(b));
    return text;
}

// The first difference of two files as a sentence; "" when they are the same, and false when
// one cannot be read.
bool Compare(const std::string& a, const std::string& b, std::string& difference) {
    // Both files are read side by side in equal chunks, and at counts the bytes already matched,
    // so offsets are in the whole file. When one file is shorter, n stops at its end and na
    // differs from nb: a 10-byte file against an identical 8-byte one gives i = 8, sent its ninth
    // byte and read back "end of file".
    hxw::File fa, fb;
    if (!fa.Open(a, "rb") || !fb.Open(b, "rb")) return false;
    constexpr size_t kChunk = 1 << 16;
    std::vector<uint8_t> ba(kChunk), bb(kChunk);
    uint64_t at = 0;
    for (;;) {
        const size_t na = fa.Read(ba.data(), kChunk), nb = fb.Read(bb.data(), kChunk);
        const size_t n = std::min(na, nb);
        const auto m = std::mismatch(ba.begin(), ba.begin() + long(n), bb.begin());
        if (m.first != ba.begin() + long(n) || na != nb) {
            const size_t i = size_t(m.first - ba.begin());
            const int sent = i < na ? ba[i] : -1, back = i < nb ? bb[i] : -1;
            char offset[48];
            std::snprintf(offset, sizeof offset, "%llu (%llXh)", (unsigned long long)(at + i),
                          (unsigned long long)(at + i));
            difference = "first difference at offset " + std::string(offset) + ": sent " + ByteText(sent) +
                         ", read back " + ByteText(back);
            return true;
        }
        // Both reads gave 0 together here, since unequal counts already returned above; the ferror
        // check after the loop tells a read error that ended the reads from a true end.
        if (na == 0) break;
        at += na;
    }
    if (std::ferror(fa.Handle()) || std::ferror(fb.Handle())) return false;
    difference.clear();
    return true;
}
}  // namespace

uint32_t VerifyUnitFile(HxwConverter& engine, const std::string& path, const std::string& name, uint64_t size,
                        Progress& progress, bool& same, std::string& verdict) {
    same = false;
    // A link that cannot be opened is reported as rc::UsbInit, which is also stored in
    // engine.LastResult.
    if (!engine.OpenLink()) {
        verdict = "verify failed: the unit could not be opened to read its file information";
        return engine.LastResult = rc::UsbInit;
    }
    UnitFileInfo info;
    if (const uint32_t code = engine.ReadUnitFileInfo(info)) {
        verdict = "verify failed: reading the file information";
        return code;
    }
    engine.CloseLink();
    // A name or size that differs is the unit's answer rather than a link failure, so the code is
    // 0 and same stays false.
    if (info.Name != name || info.Size != size) {
        verdict = "verify failed: the unit holds " + info.Name + " of " + std::to_string(info.Size) + " bytes, not " +
                  name + " of " + std::to_string(size) + " bytes";
        return 0;
    }
    // The guard lives to the end of the function, so the read-back copy is removed on each return
    // below.
    FolderGuard guard;
    if (guard.folder.empty()) {
        verdict = "verify failed: no temporary folder could be made for the read-back";
        return 0;
    }
    const std::string folder = hxw::WithFolderSeparator(guard.folder);
    std::string backName;
    // The unit's file lands in the folder under the name the engine reports in backName, and
    // Compare opens it by that name.
    if (const uint32_t code = engine.UploadFile(folder, backName, progress)) {
        verdict = "verify failed: reading the file back";
        return code;
    }
    std::string difference;
    if (!Compare(path, folder + backName, difference)) {
        verdict = "verify failed: the file read back cannot be compared";
        return 0;
    }
    if (!difference.empty()) {
        verdict = "verify failed: " + difference;
        return 0;
    }
    same = true;
    verdict = "verified: " + std::to_string(size) + " bytes identical";
    return 0;
}
