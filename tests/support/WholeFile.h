// The tests' one way to read or write a whole file and to ask whether a path is there: base/'s
// own calls, so the tests read files as the program does (UTF-8 names on every system).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/File.h"

// The file's bytes; "" when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
    std::string data;
    hxw::ReadWholeFile(path, data);
    return data;
}

inline std::vector<uint8_t> ReadWholeBytes(const std::string& path) {
    std::vector<uint8_t> data;
    hxw::ReadWholeFile(path, data);
    return data;
}

// Writes bytes as the whole file at path (created or truncated); false when that fails.
inline bool WriteWhole(const std::string& path, const void* data, size_t size) {
    hxw::File file;
    return file.Open(path, "wb") && file.Write(data, size) && file.Close();
}
inline bool WriteWhole(const std::string& path, std::string_view bytes) {
    return WriteWhole(path, bytes.data(), bytes.size());
}
inline bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteWhole(path, bytes.data(), bytes.size());
}

// Whether anything (file, folder, device) is at path.
inline bool Exists(const std::string& path) { return hxw::KindOf(path) != hxw::PathKind::Missing; }
