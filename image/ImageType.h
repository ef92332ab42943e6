// The image model's types: the target type an image is converted to, the domain it spans and the
// kind of check value asked of it. Each is stored as one byte (in the settings file, on the
// command line's and the window's choices); everything a type implies is answered here.
#pragma once
#include <cstdint>
#include <optional>

// The target type, by its stored code.
enum class HxwFileType : uint8_t { Normal = 0, Series720 = 1, Series4500 = 3, Byte4Mode = 4, Byte8Mode = 8 };

// Auto: the image spans the source's lowest to highest data address; Manual: a typed start and
// end, inclusive.
enum class DomainMode : uint8_t { Auto = 0, Manual = 1 };

// The check value asked of an image.
enum class CheckSumKind : uint8_t { SumTotal = 0, OnesComplement = 1, Crc = 2 };

namespace hxw {

inline constexpr HxwFileType kAllFileTypes[] = {HxwFileType::Normal, HxwFileType::Series720,
                                                HxwFileType::Series4500, HxwFileType::Byte4Mode,
                                                HxwFileType::Byte8Mode};

// The byte each is stored as.
constexpr uint8_t StoredCode(HxwFileType type) { return static_cast<uint8_t>(type); }
constexpr uint8_t StoredCode(DomainMode domain) { return static_cast<uint8_t>(domain); }
constexpr uint8_t StoredCode(CheckSumKind kind) { return static_cast<uint8_t>(kind); }

// A stored byte as a type; nothing for a byte that names none of the five.
constexpr std::optional<HxwFileType> FileTypeFromStored(uint32_t code) {
    for (const HxwFileType type : kAllFileTypes)
        if (StoredCode(type) == code) return type;
    return std::nullopt;
}

constexpr bool IsWordMode(HxwFileType type) {
    return type == HxwFileType::Byte4Mode || type == HxwFileType::Byte8Mode;
}

// The 720 Series and the 4500 Series: a word per address, joined from the source's lower half and
// the bytes of its upper half.
constexpr bool HasUpperHalf(HxwFileType type) {
    return type == HxwFileType::Series720 || type == HxwFileType::Series4500;
}

// The word modes take their domain from the data only.
constexpr bool ManualAllowed(HxwFileType type) {
    return type == HxwFileType::Normal || HasUpperHalf(type);
}

// The unit a word-mode image marks: 4 or 8 bytes; 0 for the other types.
constexpr uint8_t WordMode(HxwFileType type) { return IsWordMode(type) ? StoredCode(type) : 0; }

// The type a word mode (4 or 8) belongs to.
constexpr std::optional<HxwFileType> FileTypeOfWordMode(uint32_t mode) {
    if (mode == 4) return HxwFileType::Byte4Mode;
    if (mode == 8) return HxwFileType::Byte8Mode;
    return std::nullopt;
}

// What the page's radio button and the command line's reports call the type.
constexpr const char* DisplayName(HxwFileType type) {
    switch (type) {
        case HxwFileType::Normal: return "Normal";
        case HxwFileType::Series720: return "720 Series";
        case HxwFileType::Series4500: return "4500 Series";
        case HxwFileType::Byte4Mode: return "4Byte Mode";
        case HxwFileType::Byte8Mode: return "8Byte Mode";
    }
    return "unknown";
}

// The word the result lines put before an image's sum total: the series' sum is of their words.
constexpr const char* SumWord(HxwFileType type) { return HasUpperHalf(type) ? "Datasum" : "Checksum"; }

// The digit of the header's type line: the word modes share "2".
inline constexpr uint8_t kWordModeHeaderType = 2;
constexpr uint8_t HeaderType(HxwFileType type) { return IsWordMode(type) ? kWordModeHeaderType : StoredCode(type); }
constexpr char HeaderDigit(HxwFileType type) { return static_cast<char>('0' + HeaderType(type)); }

// The type a header's type line names: Normal, a series, or (for "2") nothing, since which word
// mode an image holds is in its body, not its header.
constexpr std::optional<HxwFileType> FileTypeOfHeader(uint32_t headerType) {
    if (headerType == 0) return HxwFileType::Normal;
    if (headerType == 1) return HxwFileType::Series720;
    if (headerType == 3) return HxwFileType::Series4500;
    return std::nullopt;
}

// Body bytes per address: a byte (Normal), a little-endian word (series); the word modes keep a
// data byte and a unit mark per address in blocks (WordModeLayout.h).
constexpr unsigned BytesPerAddress(HxwFileType type) { return HasUpperHalf(type) ? 2u : 1u; }

// The series' blank word: data FF and the upper part a blank source gives.
constexpr uint16_t BlankWord(HxwFileType type) {
    return type == HxwFileType::Series720 ? 0x01FF : type == HxwFileType::Series4500 ? 0x03FF : 0x00FF;
}

// The highest address a Manual domain may end at.
constexpr uint32_t AddressLimit(HxwFileType type) {
    return type == HxwFileType::Series720 ? 0x0FFF : type == HxwFileType::Series4500 ? 0x3FFF : 0xFFFFFFFF;
}

// The first address of the series' upper half; 0 for the other types.
constexpr uint32_t UpperHalfBoundary(HxwFileType type) {
    return type == HxwFileType::Series720 ? 0x1000 : type == HxwFileType::Series4500 ? 0x4000 : 0;
}

// The header's start is the domain start with these low bits cleared.
constexpr uint32_t StartAlignment(HxwFileType type) { return IsWordMode(type) ? 0x10 : 0x100; }

// A stored domain setting: 0 is Auto, any other value Manual.
constexpr DomainMode DomainFromStored(uint32_t code) { return code == 0 ? DomainMode::Auto : DomainMode::Manual; }

// A stored checksum kind: 0 the sum total, 1 the one's complement, any other value the CRC.
constexpr CheckSumKind KindFromStored(uint32_t code) {
    return code == 0 ? CheckSumKind::SumTotal : code == 1 ? CheckSumKind::OnesComplement : CheckSumKind::Crc;
}

}  // namespace hxw
