// Appends flushed line by line, and the host's name, on Windows: FILE_APPEND_DATA alone makes
// every write land at the end, FlushFileBuffers puts it on the device.
#include <windows.h>

#include <algorithm>

#include "base/AppendFile.h"
#include "base/win32/WideText.h"

namespace hxw {

bool AppendFile::Open(const std::string& path) {
    Close();
    HANDLE h = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool AppendFile::Append(const std::string& line) {
    if (handle_ == kClosed) return false;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    size_t at = 0;
    while (at < line.size()) {
        DWORD done = 0;
        const DWORD n = DWORD(std::min<size_t>(line.size() - at, 1u << 30));
        if (!WriteFile(h, line.data() + at, n, &done, nullptr) || done == 0) return false;
        at += done;
    }
    return FlushFileBuffers(h) != 0;
}

void AppendFile::Close() {
    if (handle_ == kClosed) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kClosed;
}

std::string HostName() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        size = 256;
        if (!GetComputerNameW(name, &size)) return {};
    }
    return Narrow(name, int(size));
}

}  // namespace hxw
