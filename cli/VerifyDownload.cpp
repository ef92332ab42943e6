/*
 * Checks a download by asking the unit which file it holds and comparing the name and size, then
 * reading the file back into a temporary folder and comparing it byte for byte with what was sent.
 * Every failure or success goes through one verdict step that prints the line, stores it under the
 * report's verify field and picks the exit status. Interruptions go to ReportInterrupted instead,
 * saying the file was sent whole. The link opened for the information read is closed only after
 * that read succeeds.
 */
#include "cli/VerifyDownload.h"

#include <cstdio>

#include "base/File.h"
#include "base/Interruption.h"
#include "cli/CliCommon.h"
#include "cli/CliReport.h"
#include "base/ResultCodes.h"
#include "engine/HxwConverter.h"

namespace {
// A folder of our own in the system's temporary folder, made exclusively, removed with what is
// in it when it goes out of scope.
struct FolderGuard {
    // Empty when the folder could not be made; the destructor then removes nothing.
    std::string folder = hxw::CreateTempFolder("tessmark-verify-");
    ~FolderGuard() {
        if (!folder.empty()) hxw::RemoveTree(folder);
    }
};

// The first offset where the two files differ, their sizes and the bytes there. False when one
// cannot be read.
struct Comparison {
    bool same = false;
    uint64_t offset = 0;
    // -1 marks a file that ended at offset.
    int sent = -1, back = -1;  // the bytes at offset, -1 past a file's end
};

// Both files are read in 64 KiB chunks and compared over the bytes both reads returned. When one
// read returns fewer bytes, the difference is where it stopped: with 100 bytes sent and 98 read
// back, the offset is 98, sent is the 99th byte, and back is -1.
bool CompareFiles(const std::string& a, const std::string& b, Comparison& c) {
    hxw::File fa, fb;
    if (!fa.Open(a, "rb") || !fb.Open(b, "rb")) return false;
    static constexpr size_t kChunk = 1 << 16;
    std::vector<uint8_t> ba(kChunk), bb(kChunk);
    uint64_t at = 0;
    for (;;) {
        const size_t na = fa.Read(ba.data(), kChunk);
        const size_t nb = fb.Read(bb.data(), kChunk);
        const size_t n = std::min(na, nb);
        for (size_t i = 0; i < n; ++i) {
            if (ba[i] != bb[i]) {
                c = {false, at + i, ba[i], bb[i]};
                return true;
            }
        }
        if (na != nb) {
            c = {false, at + n, na > n ? ba[n] : -1, nb > n ? bb[n] : -1};
            return true;
        }
        // Both reads returned nothing, so the files ended together with no difference.
        if (na == 0) break;
        at += na;
    }
    // A read that returned nothing because of an error is told apart from a true end, so an error
    // is never reported as identical files.
    if ((fa.Handle() && std::ferror(fa.Handle())) || (fb.Handle() && std::ferror(fb.Handle()))) return false;
    c = {true, at, -1, -1};
    return true;
}

std::string ByteText(int b) {
    if (b < 0) return "end of file";
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", unsigned(b));
    return text;
}
}  // namespace

int VerifyDownload(HxwConverter& engine, const std::string& path, const std::string& name) {
    CliReport* report = CliReport::Current();
    Json verify = Json::object();
    // Each call rewrites the report's verify field with everything gathered so far; with no
    // current report, only the line is printed.
    auto verdict = [&](bool ok, const std::string& line) {
        Say("%s\n", line.c_str());
        verify["verified"] = ok;
        verify["verdict"] = line;
        if (report) report->Fields()["verify"] = verify;
        return ok ? kExitOk : kExitFailure;
    };
    uint64_t size = 0;
    if (!hxw::FileSize(path, size)) return verdict(false, "verify failed: " + path + " cannot be read again");

    // An interruption stops the read-back; the folder it reads into goes with its guard.
    const char* kStopped = "the file was sent whole; it was not read back";
    if (hxw::Interrupted()) return ReportInterrupted(kStopped);

    // 1. What the unit says it holds.
    if (!engine.OpenLink()) {
        // LastResult is set so the caller sees which code the verify ended on.
        engine.LastResult = rc::UsbInit;
        return verdict(false,
                       "verify failed: " + FailureLine(rc::UsbInit) + " (reading the file information)");
    }
    UnitFileInfo info;
    if (const uint32_t code = engine.ReadUnitFileInfo(info)) {
        if (code == rc::Interrupted) return ReportInterrupted(kStopped);
        verify["result"] = code;
        return verdict(false, "verify failed: " + FailureLine(code) + " (reading the file information)");
    }
    engine.CloseLink();
    verify["unit_name"] = info.Name;
    verify["unit_size"] = info.Size;
    // Name and size must both match before any read-back; a mismatch avoids a pointless upload.
    if (info.Name != name || info.Size != size) {
        return verdict(false, "verify failed: the unit holds " + info.Name + " of " +
                                  std::to_string(info.Size) + " bytes, not " + name + " of " +
                                  std::to_string(size) + " bytes");
    }

    // 2. The file read back, compared byte for byte.
    FolderGuard guard;
    if (guard.folder.empty())
        return verdict(false, "verify failed: no temporary folder could be made for the read-back");
    const std::string folder = hxw::WithFolderSeparator(guard.folder);
    std::string backName;
    uint32_t code;
    {
        // The progress display is scoped so it is finished before any verdict line is printed.
        TerminalProgress progress("reading back");
        code = engine.UploadFile(folder, backName, progress);
    }
    if (code == rc::Interrupted) return ReportInterrupted(kStopped);
    if (code) {
        verify["result"] = code;
        return verdict(false, "verify failed: " + FailureLine(code, engine.DefectDetail) + " (reading the file back)");
    }
    Comparison c;
    if (!CompareFiles(path, folder + backName, c))
        return verdict(false, "verify failed: the file read back cannot be compared");
    if (!c.same) {
        verify["first_difference"] = c.offset;
        char offset[32];
        // The offset is shown in decimal and hex, e.g. "300 (12Ch)".
        std::snprintf(offset, sizeof offset, "%llu (%llXh)", (unsigned long long)c.offset,
                      (unsigned long long)c.offset);
        return verdict(false, "verify failed: first difference at offset " + std::string(offset) + ": sent " +
                                  ByteText(c.sent) + ", read back " + ByteText(c.back));
    }
    verify["bytes"] = size;
    return verdict(true, "verified: " + std::to_string(size) + " bytes identical");
}
