// The operator's texts for an operation that runs and one that succeeded: the info lines of the
// window's pages and the result lines of the command line are the same words, from here.
#pragma once
#include <cstdint>
#include <string>

#include "base/Format.h"
#include "image/ImageType.h"

namespace texts {

// Conversion: name is the HXW file's name without its folder.
inline std::string Converting(const std::string& name) { return hxw::Format("It changes into a %s file.", name.c_str()); }
inline std::string Converted(const std::string& name) {
    return hxw::Format("Creation of a %s file was completed.", name.c_str());
}

// The sum total of an image of type, with two blanks before it: "  Checksum :1A2Bh." ("Datasum"
// for the series). It follows a conversion's completion line directly and is the checksum's
// result line of its own.
inline std::string SumLine(HxwFileType type, uint16_t value) {
    return hxw::Format("  %s :%04Xh.", hxw::SumWord(type), static_cast<unsigned>(value));
}
inline std::string CrcLine(uint16_t value) {
    return hxw::Format("  CRC Checksum :%04Xh.", static_cast<unsigned>(value));
}
inline std::string OnesComplementLine(uint16_t value) {
    return hxw::Format("  One's complement Checksum :%04Xh.", static_cast<unsigned>(value));
}

// Download and upload: name is the file's name without its folder.
inline std::string Downloading(const std::string& name) { return hxw::Format("%s file is downloading.", name.c_str()); }
inline std::string Downloaded(const std::string& name) {
    return hxw::Format("Download of a %s file was completed.", name.c_str());
}
inline constexpr const char* kUploading = "The file is uploaded.";
inline std::string Uploaded(const std::string& name) {
    return hxw::Format("Upload of a %s file was completed.", name.c_str());
}

// The security record.
inline constexpr const char* kSecuritySending = "Security info is downloading.";
inline constexpr const char* kSecurityFailed = "Download of a security info was failed.";
inline constexpr const char* kSecuritySent = "Download of a security info was completed.";

}  // namespace texts
