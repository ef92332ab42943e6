// The program's single engine object: conversions, checksums and device operations, and the
// state they share. Callers (the window, the command line, tests) see this one object; inside,
// one part per area does the work on the state this object owns.
#pragma once
#include "base/SharedState.h"
#include "checksum/CheckSumOps.h"
#include "convert/ConversionOps.h"
#include "device/DeviceOps.h"

// The two bases are fully built before any member, so each part can be given *this in its member
// initializer below and works on this object's SharedState and LinkState.
class HxwConverter : public SharedState, public LinkState {
  public:
    HxwConverter();
    ~HxwConverter();
    HxwConverter(const HxwConverter&) = delete;
    HxwConverter& operator=(const HxwConverter&) = delete;

    // The device part itself, for callers that need more of DeviceOps than the forwarders below
    // pass on.
    DeviceOps& Device() { return device_; }
    const DeviceOps& Device() const { return device_; }

    // Conversion (see ConversionOps).
    void SetUpperHalfPath(std::string path) { conversion_.SetUpperHalfPath(std::move(path)); }
    const std::string& UpperHalfPath() const { return conversion_.UpperHalfPath(); }
    // The conversion forwarders pass every argument unchanged to conversion_ and return its result
    // as is; they change no state of their own.
    uint32_t CreateHxwFile(const std::string& source, const std::string& hxw, HxwFileType type, DomainMode domain,
                           uint32_t start, uint32_t end, Progress& progress) {
        return conversion_.CreateHxwFile(source, hxw, type, domain, start, end, progress);
    }
    bool CheckDomain(HxwFileType type, uint32_t start, uint32_t end) {
        return conversion_.CheckDomain(type, start, end);
    }
    bool PrescanSource(const std::string& source, HxwFileType type) { return conversion_.PrescanSource(source, type); }
    bool ConvertSource(const std::string& source, const std::string& hxw, HxwFileType type, DomainMode domain,
                       uint32_t start, uint32_t end, Progress& progress) {
        return conversion_.ConvertSource(source, hxw, type, domain, start, end, progress);
    }
    uint32_t FindUpperByte(uint32_t address, HxwFileType type, uint8_t& byte) {
        return conversion_.FindUpperByte(address, type, byte);
    }
    uint32_t CreateWordModeImage(const std::string& hxw, uint8_t wordMode, uint32_t lowest, uint32_t highest) {
        return conversion_.CreateWordModeImage(hxw, wordMode, lowest, highest);
    }
    // Each conversion's pre-scan fills facts with where the source's data lie and which records
    // it ignored; facts must outlive the conversions (null: no facts are kept).
    void CollectSourceFacts(hxw::SourceFacts* facts) { conversion_.CollectSourceFacts(facts); }

    // Checksums (see CheckSumOps).
    uint32_t CheckSumFile(const std::string& path, uint8_t kind, uint32_t crcInit, bool manual, uint32_t start,
                          uint32_t end) {
        // The checksum forwarders do the same with checkSums_. conversion_ was built over this
        // same checkSums_, so conversions and direct checksum calls go through one CheckSumOps.
        return checkSums_.CheckSumFile(path, kind, crcInit, manual, start, end);
    }
    uint32_t SumImage(const std::string& path, uint32_t type, bool writeBack) {
        return checkSums_.SumImage(path, type, writeBack);
    }
    uint32_t SumWordModeImage(const std::string& path, bool writeBack) {
        return checkSums_.SumWordModeImage(path, writeBack);
    }
    uint32_t OnesComplementImage(const std::string& path) { return checkSums_.OnesComplementImage(path); }
    // The overloads with start and end pass a range on; the shorter ones call the part's own
    // whole-image form.
    uint32_t OnesComplementImage(const std::string& path, uint32_t start, uint32_t end) {
        return checkSums_.OnesComplementImage(path, start, end);
    }
    uint32_t CrcImage(const std::string& path, uint32_t crcInit) { return checkSums_.CrcImage(path, crcInit); }
    uint32_t CrcImage(const std::string& path, uint32_t crcInit, uint32_t start, uint32_t end) {
        return checkSums_.CrcImage(path, crcInit, start, end);
    }
    uint32_t WriteCheckSumField(const std::string& path, uint16_t value) {
        return checkSums_.WriteCheckSumField(path, value);
    }
    void SetCheckSumProgress(Progress* progress) { checkSums_.SetCheckSumProgress(progress); }

    // Device operations and the link (see DeviceOps).
    void SetUnitPort(UnitPort* port) { device_.SetUnitPort(port); }
    // Settings made here go to the same device_ that every later device forwarder uses.
    void SetUploadPause(uint32_t milliseconds) { device_.SetUploadPause(milliseconds); }
    void SetLinkTimeouts(const LinkTimeouts& timeouts) { device_.SetLinkTimeouts(timeouts); }
    uint32_t ReplyWaitExpiredMs() const { return device_.ReplyWaitExpiredMs(); }
    uint32_t ReadUnitFileInfo(UnitFileInfo& info) { return device_.ReadUnitFileInfo(info); }
    uint32_t DownloadFile(const std::string& path, const std::string& name, Progress& progress) {
        return device_.DownloadFile(path, name, progress);
    }
    uint32_t UploadFile(const std::string& folder, std::string& nameOut, Progress& progress) {
        return device_.UploadFile(folder, nameOut, progress);
    }
    uint32_t SendSecurityRecord(const SecurityRecord& record) { return device_.SendSecurityRecord(record); }
    // OpenLink, ReceiveReply and CloseLink all work on the link held by device_; their results are
    // passed on unchanged.
    bool OpenLink() { return device_.OpenLink(); }
    void CloseLink() { device_.CloseLink(); }
    bool ReceiveReply(std::string& reply) { return device_.ReceiveReply(reply); }

  private:
    // EngineSeam reads conversion_'s tuning_ and lastSplit_ through this friendship.
    friend struct hxw::test::EngineSeam;
    // Members are built in declaration order: checkSums_ must stand before conversion_, which is
    // given it, or conversion_ would receive a CheckSumOps that is not yet constructed.
    CheckSumOps checkSums_{*this};
    ConversionOps conversion_{*this, checkSums_};
    // Both arguments are this object, first as its SharedState base and then as its LinkState
    // base, the same order as DeviceOps(state, link) in BayCheck.
    DeviceOps device_{*this, *this};
};
