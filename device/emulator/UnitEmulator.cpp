/*
 * Emulates the unit over files in its folder: commands arrive as framed text through control
 * writes, replies are queued and handed out one control read at a time, and file data moves
 * through bulk transfers. ControlOut checks the frame and HandleCommand answers a file-info
 * request, starts a download (bulk-out data collected up to the declared size, then saved) or
 * starts an upload (the stored file queued for bulk in, one block per transfer). The stored file
 * is a description file plus a data file, and a security record goes to a file of its own. Shared
 * state is guarded by mutex_, and UnitFaults inject refusals, failures on a numbered transfer,
 * extra replies, corruption and a rate limit. Open starts a session; Close ends the exchange and
 * wakes a waiting BulkIn.
 */
#include "device/emulator/UnitEmulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/AtomicReplace.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/HexRead.h"

namespace {
const char kDataFile[] = "unit.bin";
const char kInfoFile[] = "unit.inf";
const char kSecurityFile[] = "security.sec";
const char kSecurityName[] = "security.sec";

// Upper-case and zero-padded to at least digits: Hex(0x1A, 4) gives "001A", and a wider value is
// not cut.
std::string Hex(uint32_t value, int digits) { return hxw::Format("%0*X", digits, unsigned(value)); }

// Strict hexadecimal of up to eight digits.
bool ParseHex(const std::string& text, uint32_t& value) { return hxw::ReadStrictHex(text, 8, value); }

// Strict fixed-width hexadecimal, as the host writes its fields.
bool FieldHex(const std::string& text, size_t pos, size_t digits, uint32_t& value) {
    // A field that would run past the end fails rather than being read short: pos 26 with 8 digits
    // on a 30-character text is rejected.
    if (pos + digits > text.size()) return false;
    return ParseHex(text.substr(pos, digits), value);
}

std::string Join(const std::string& folder, const char* name) {
    // With no folder the bare name is used, a path relative to the working directory.
    if (folder.empty()) return name;
    char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    return folder + "/" + name;
}

void MakeFolder(const std::string& folder) {
    if (!folder.empty()) hxw::MakeFolder(folder);
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& data) { return hxw::ReadWholeFile(path, data); }

// Saved through the one atomic replace, so a crash never leaves half a file.
bool WriteAll(const std::string& path, const void* data, size_t size) {
    return hxw::ReplaceFileContent(path, data, size);
}

bool SaveUnitFile(const std::string& folder, bool makeFolder, const UnitFileInfo& info,
                  const std::vector<uint8_t>& data) {
    if (makeFolder) MakeFolder(folder);
    // The description is the name on one line, then size, creation time, last write time, access
    // date and attributes as fixed-width hex separated by spaces; a 300-byte file gives a second
    // line starting "0000012C ".
    std::string text = info.Name + "\n" + Hex(uint32_t(data.size()), 8) + " " + Hex(info.CreationTime, 8) +
                       " " + Hex(info.LastWriteTime, 8) + " " + Hex(info.LastAccessDate, 4) + " " +
                       Hex(info.Attributes, 2) + "\n";
    // The data first: a description without matching data reads as no file.
    return WriteAll(Join(folder, kDataFile), data.data(), data.size()) &&
           WriteAll(Join(folder, kInfoFile), text.data(), text.size());
}

std::string CommandText(const uint8_t* data, uint32_t length) {
    const char* text = reinterpret_cast<const char*>(data);
    // strnlen stops at the first zero byte or at length, so a zero-padded control buffer yields
    // just the command text.
    return std::string(text, strnlen(text, length));
}
}  // namespace

UnitEmulator::UnitEmulator(std::string folder, UnitFaults faults, bool makeFolder)
    : folder_(std::move(folder)), faults_(std::move(faults)), makesFolder_(makeFolder) {
    if (makesFolder_) MakeFolder(folder_);
}

void UnitEmulator::Pace(uint32_t length) {
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With no rate set, or nothing moved, there is no pacing.
        if (!faults_.Rate || !length) return;
        // No credit for idle time: each transfer takes its own share of a second.
        due = std::max(linkFree_, std::chrono::steady_clock::now()) +
              std::chrono::microseconds(uint64_t(length) * 1000000 / faults_.Rate);
        // Example: Rate 1000 and length 500 make the transfer due 500 ms after the later of now
        // and the previous transfer's end, which linkFree_ keeps for the next one.
        linkFree_ = due;
    }
    // The sleep comes after the lock is released, so other calls can take mutex_ meanwhile.
    std::this_thread::sleep_until(due);
}

bool UnitEmulator::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (faults_.RefuseOpen) return false;
    open_ = true;
    // Fault counters are per session: FailSend 2 fails the second control write after each open.
    controlWrites_ = controlReads_ = bulkTransfers_ = 0;
    replies_.clear();
    bulkIn_.clear();
    uploadPending_ = false;
    downloading_ = false;
    received_.clear();
    // The session count survives the log reset; everything else in the log starts fresh with each
    // open.
    uint32_t sessions = log_.Sessions + 1;
    log_ = Log{};
    log_.Sessions = sessions;
    return true;
}

void UnitEmulator::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        replies_.clear();
        bulkIn_.clear();
        uploadPending_ = false;
        downloading_ = false;
    }
    // Notified after the lock is released, so a BulkIn waiting for data wakes, sees open_ false
    // and fails.
    bulkReady_.notify_all();
}

bool UnitEmulator::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

bool UnitEmulator::Answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A FailCheck fault makes an open unit not answer, which the port reports as PortNoAnswer.
    return open_ && !faults_.FailCheck;
}

void UnitEmulator::QueueReply(const std::string& frame) {
    // Fault replies come before the real one: a lone acknowledgement byte read Acks times, then a
    // 64-byte frame opening with '{' and never closed, read Unterminated times, then the frame
    // once.
    if (faults_.Acks) replies_.push_back({std::string(1, char(unitlink::Ack)), faults_.Acks});
    if (faults_.Unterminated) {
        std::string junk(64, '0');
        junk[0] = '{';
        replies_.push_back({junk, faults_.Unterminated});
    }
    replies_.push_back({frame, 1});
}

void UnitEmulator::QueueResult(uint32_t code, uint32_t command) {
    char frame[32];
    // Example: command 0x0012 with code 5 gives "{0012000005}": the command, "00" and the code,
    // each as hex.
    std::snprintf(frame, sizeof frame, "{%04X00%04X}", unsigned(command & 0xFFFF), unsigned(code & 0xFFFF));
    QueueReply(frame);
}

bool UnitEmulator::ControlOut(const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    // With FailSend 3 the third write after open is lost and not logged; 0 never matches, since
    // the counter is at least 1 here.
    if (++controlWrites_ == faults_.FailSend) return false;
    std::string frame = CommandText(data, length);
    log_.Commands.push_back(frame);
    // A new command ends whatever exchange was under way.
    replies_.clear();
    downloading_ = false;
    uploadPending_ = false;
    bulkIn_.clear();
    uint32_t declared = 0;
    // A frame is '<', two hex digits giving the length of what follows them up to '>', then '>':
    // "<06ABCDEF>" is 10 characters and declares 6, which matches 10 - 4, and leaves the payload
    // "ABCDEF".
    if (frame.size() < 8 || frame.front() != '<' || frame.back() != '>' || !FieldHex(frame, 1, 2, declared) ||
        declared != frame.size() - 4) {
        QueueResult(unitcode::BadFrame, 0);
        // A malformed frame still counts as sent: the error travels back as a reply, not as a
        // failed transfer.
        return true;
    }
    HandleCommand(frame.substr(3, frame.size() - 4));
    return true;
}

void UnitEmulator::HandleCommand(const std::string& payload) {
    uint32_t code = 0;
    // The payload starts with a four-digit command code; the rest is its arguments.
    if (!FieldHex(payload, 0, 4, code)) {
        QueueResult(unitcode::BadCommand, 0);
        return;
    }
    // Any characters after the code make the request miss this branch.
    if (code == unitcmd::FileInfo && payload.size() == 4) {
        // ShortInfo answers with a bare result frame and no fields.
        if (faults_.ShortInfo) {
            QueueResult(faults_.InfoResult, code);
            return;
        }
        UnitFileInfo info;
        std::vector<uint8_t> data;
        // With no stored file the reply carries an empty name and zero fields.
        if (!StoredFileLocked(info, data)) info = UnitFileInfo{};
        if (faults_.HasName) info.Name = faults_.Name;
        // The reply is '{', the command, "00", the result, the name, then 30 fixed-width hex
        // digits and '}'; the name has no length or separator of its own.
        std::string reply(1, '{');
        reply += Hex(code, 4);
        reply += "00";
        reply += Hex(faults_.InfoResult & 0xFFFF, 4);
        reply += info.Name;
        reply += Hex(info.Size, 8);
        reply += Hex(info.CreationTime, 8);
        reply += Hex(info.LastWriteTime, 8);
        reply += Hex(info.LastAccessDate, 4);
        reply += Hex(info.Attributes, 2);
        reply += '}';
        QueueReply(reply);
        return;
    }
    if (code == unitcmd::Download) {
        // "3200" + name + size(8) created(8) modified(8) access(4) attributes(2)
        const size_t tail = 30;
        UnitFileInfo info;
        uint32_t access = 0, attributes = 0;
        size_t n = payload.size();
        // The fields are read from the end, so the name may hold any characters: in a 40-character
        // payload the name is characters 4 to 9 and the size starts at 10. An empty name passes; a
        // zero size does not.
        if (n < 4 + tail || !FieldHex(payload, n - 30, 8, info.Size) ||
            !FieldHex(payload, n - 22, 8, info.CreationTime) ||
            !FieldHex(payload, n - 14, 8, info.LastWriteTime) || !FieldHex(payload, n - 6, 4, access) ||
            !FieldHex(payload, n - 2, 2, attributes) || info.Size == 0) {
            QueueResult(unitcode::BadFileInfo, code);
            return;
        }
        info.Name = payload.substr(4, n - 4 - tail);
        info.LastAccessDate = uint16_t(access);
        info.Attributes = uint8_t(attributes);
        // FirstResult refuses the download with that result before any download state is set.
        if (faults_.FirstResult) {
            QueueResult(faults_.FirstResult, code);
            return;
        }
        incoming_ = info;
        received_.clear();
        downloading_ = true;
        // lastBulk_ starts the window in which ControlIn answers Ack while data is awaited.
        lastBulk_ = std::chrono::steady_clock::now();
        QueueResult(0, code);
        return;
    }
    if (code == unitcmd::Upload && payload.size() == 4) {
        UnitFileInfo info;
        std::vector<uint8_t> data;
        if (!StoredFileLocked(info, data)) {
            QueueResult(unitcode::NoFile, code);
            return;
        }
        bulkIn_.assign(data.begin(), data.end());
        // The stored file stays as it is; only the copy on its way out is damaged.
        if (faults_.CorruptUpload && faults_.CorruptUpload <= bulkIn_.size()) bulkIn_[faults_.CorruptUpload - 1] ^= 0xFF;
        uploadPending_ = true;
        lastBulk_ = std::chrono::steady_clock::now();
        // An empty stored file has nothing to send, so the final result is queued at once.
        if (bulkIn_.empty()) {
            uploadPending_ = false;
            QueueResult(faults_.FinalResult, code);
        }
        // Wakes a BulkIn already waiting for data.
        bulkReady_.notify_all();
        return;
    }
    QueueResult(unitcode::BadCommand, code);
}

bool UnitEmulator::ControlIn(uint8_t* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    // The whole buffer is zeroed first, so a reply shorter than length reads as zero-padded.
    std::memset(buffer, 0, length);
    if (replies_.empty()) {
        // Data still on its way through a pipe: the unit acknowledges that it is busy, for a while.
        if ((downloading_ || uploadPending_) && std::chrono::steady_clock::now() - lastBulk_ < kBusyLimit) {
            if (length > 0) buffer[0] = unitlink::Ack;
            return true;
        }
        // Nothing to say: the read stalls, which the host sees as a failed read.
        return false;
    }
    // FailReceive counts only reads that would deliver a reply, and the failing read leaves that
    // reply queued for the next one.
    if (++controlReads_ == faults_.FailReceive) return false;
    ScriptedRead& next = replies_.front();
    // A buffer shorter than the reply gets only its first length bytes; the rest is not kept for a
    // later read.
    std::memcpy(buffer, next.Bytes.data(), std::min<size_t>(length, next.Bytes.size()));
    // Times makes one entry answer that many reads before the next reply.
    if (--next.Times == 0) replies_.pop_front();
    return true;
}

bool UnitEmulator::BulkOut(const uint8_t* data, uint32_t length) {
    // Paced before the lock and before open_ is checked, so even a write to a closed unit takes
    // its time.
    Pace(length);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    // Every write is logged, the zero-length ones and those that fail below included.
    log_.BulkOut.push_back(length);
    if (length == 0) return true;
    if (++bulkTransfers_ == faults_.FailBulk) {
        // The unit gives up on the download: no busy answers for data that will not come.
        downloading_ = false;
        return false;
    }
    lastBulk_ = std::chrono::steady_clock::now();
    // Data with no download under way, or beyond the declared size, is refused and dropped: with
    // 100 bytes declared and 60 received, a 50-byte write fails and the 60 stay.
    if (!downloading_ || received_.size() + length > incoming_.Size) return false;
    received_.insert(received_.end(), data, data + length);
    // The write that reaches the size exactly saves the file and queues the final result.
    if (received_.size() == incoming_.Size) FinishDownload();
    return true;
}

void UnitEmulator::FinishDownload() {
    downloading_ = false;
    bool stored;
    if (incoming_.Name == kSecurityName) {
        // The security record sets the unit up; it does not replace the file the unit holds.
        if (makesFolder_) MakeFolder(folder_);
        stored = WriteAll(Join(folder_, kSecurityFile), received_.data(), received_.size());
    } else {
        stored = SaveUnitFile(folder_, makesFolder_, incoming_, received_);
    }
    received_.clear();
    // Storage replaces FinalResult when the file could not be written.
    QueueResult(stored ? faults_.FinalResult : unitcode::Storage, unitcmd::Download);
}

bool UnitEmulator::BulkIn(uint8_t* buffer, uint32_t length, uint32_t& done, uint32_t waitMs) {
    done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    // With waitMs 0 there is no wait: with nothing queued the call returns true with done 0.
    if (waitMs > 0) {
        bulkReady_.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [&] { return !open_ || !bulkIn_.empty(); });
    }
    if (!open_) return false;
    // Nothing ready yet is no transfer.
    if (length == 0 || bulkIn_.empty()) return true;
    // FailBulk counts bulk reads and writes together within a session.
    if (++bulkTransfers_ == faults_.FailBulk) {
        uploadPending_ = false;
        bulkIn_.clear();
        return false;
    }
    lastBulk_ = std::chrono::steady_clock::now();
    // One transfer is at most one block, whatever the host's buffer: blocks never run together.
    done = uint32_t(std::min<size_t>({length, bulkIn_.size(), size_t(unitlink::BlockSize)}));
    std::copy_n(bulkIn_.begin(), done, buffer);
    bulkIn_.erase(bulkIn_.begin(), bulkIn_.begin() + done);
    log_.BulkIn.push_back(done);
    // The read that empties the queue queues the upload's final result.
    if (bulkIn_.empty() && uploadPending_) {
        uploadPending_ = false;
        QueueResult(faults_.FinalResult, unitcmd::Upload);
    }
    lock.unlock();
    // Paced after the lock is released, on the bytes actually moved.
    Pace(done);
    return true;
}

bool UnitEmulator::StoredFileLocked(UnitFileInfo& info, std::vector<uint8_t>& data) const {
    std::vector<uint8_t> text;
    // Both files must read; the description's first line is the name and the second holds the five
    // hex fields.
    if (!ReadAll(Join(folder_, kInfoFile), text) || !ReadAll(Join(folder_, kDataFile), data)) return false;
    std::string s(text.begin(), text.end());
    size_t nl = s.find('\n');
    if (nl == std::string::npos) return false;
    UnitFileInfo read;
    read.Name = s.substr(0, nl);
    unsigned size = 0, created = 0, modified = 0, access = 0, attributes = 0;
    if (std::sscanf(s.c_str() + nl + 1, "%8X %8X %8X %4X %2X", &size, &created, &modified, &access,
                    &attributes) != 5) {
        return false;
    }
    // A data file that does not match its description is no file at all.
    if (size != data.size()) return false;
    read.Size = size;
    read.CreationTime = created;
    read.LastWriteTime = modified;
    read.LastAccessDate = uint16_t(access);
    read.Attributes = uint8_t(attributes);
    // info is assigned only on success, though data may already hold the data file's bytes.
    info = read;
    return true;
}

bool UnitEmulator::StoredFile(UnitFileInfo& info, std::vector<uint8_t>& data) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return StoredFileLocked(info, data);
}

bool UnitEmulator::StoreFile(const UnitFileInfo& info, const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SaveUnitFile(folder_, makesFolder_, info, data);
}

bool UnitEmulator::LastSecurityRecord(std::vector<uint8_t>& record) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The security record is read from its own file, apart from the stored unit file.
    return ReadAll(Join(folder_, kSecurityFile), record);
}

UnitEmulator::Log UnitEmulator::SessionLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returned by value, taken under the lock, so the caller reads it while the unit keeps
    // running.
    return log_;
}
