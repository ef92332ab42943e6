// A file that only grows, a line at a time: the traceability log. It is opened for appending
// (made when missing, never truncated), each line goes to the system in one append and is
// flushed to the device before Append returns, so a crash or power cut loses at most the line
// being written and never touches the lines before it. Nothing is ever rewritten.
#pragma once
#include <cstdint>
#include <string>

namespace hxw {

class AppendFile {
  public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile() { Close(); }

    // Opens path for appending, creating it when missing; false when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return handle_ != kClosed; }
    // Appends the bytes of line (which ends in its own line end) in one write, then flushes the
    // file to the device; false when either fails.
    bool Append(const std::string& line);
    void Close();

  private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;  // a file descriptor, or a Windows HANDLE
};

// This computer's name as the network knows it; "" when the system does not say.
std::string HostName();

}  // namespace hxw
