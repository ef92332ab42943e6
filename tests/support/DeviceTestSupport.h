// Fixtures shared by the device tests: the temporary folder and whole-file reader, a progress bar
// that records its calls, and the scripted port that plays back fixed control replies.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "device/UnitPort.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace fs = std::filesystem;

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 7 + (i >> 8));
    return data;
}

// A unit that answers control reads from a list, takes every write, and records what it got.
class ScriptPort : public UnitPort {
  public:
    std::deque<std::string> replies;  // each one control read; an empty list fails the read
    std::vector<std::string> sent;
    bool open = false;
    int pipesOpen = 0;

    int OpenMask(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, DeviceHandle& device) override {
        open = true;
        device = 3;
        return PortOk;
    }
    void Close(DeviceHandle) override { open = false; }
    int OpenPipe(DeviceHandle, uint32_t, uint32_t number, PipeHandle& pipe) override {
        ++pipesOpen;
        pipe = 0x40 + PipeHandle(number);
        return PortOk;
    }
    int Check(DeviceHandle) override { return PortOk; }
    int SendData(DeviceHandle, uint32_t length, const uint8_t* buffer) override {
        sent.emplace_back(reinterpret_cast<const char*>(buffer), length);
        return PortOk;
    }
    int ReceiveData(DeviceHandle, uint32_t length, uint8_t* buffer) override {
        if (replies.empty()) return PortFailed;
        std::string r = replies.front();
        replies.pop_front();
        std::memset(buffer, 0, length);
        std::memcpy(buffer, r.data(), std::min<size_t>(r.size(), length));
        return PortOk;
    }
    int WritePipe(DeviceHandle, PipeHandle, const uint8_t*, uint32_t count, uint32_t& done) override {
        done = count;
        return PortOk;
    }
    int ReadPipe(DeviceHandle, PipeHandle, uint8_t* buffer, uint32_t count, uint32_t& done) override {
        std::memset(buffer, 0x5A, count);
        done = count;
        return PortOk;
    }
    void ClosePipe(DeviceHandle, PipeHandle) override { --pipesOpen; }
};
