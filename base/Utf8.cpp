/*
 * Checks text for well-formed UTF-8 and converts Windows-1252 bytes to UTF-8. IsValidUtf8 reads
 * each lead byte's length, gathers the continuation bits and rejects overlong, surrogate and
 * out-of-range values. Windows1252ToUtf8 maps bytes 80-9F through the table and every other byte
 * to itself, and AppendUtf8 encodes each result.
 */
#include "base/Utf8.h"

#include <cstdint>

namespace hxw {
namespace {
// Its callers pass values below 0x10000, so three bytes suffice; 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Windows-1252's bytes 80-9F; the undefined ones map to the C1 control of the same value.
constexpr uint16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        uint32_t c, least;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;  // a continuation byte without a lead, C0/C1 (always overlong), F5-FF
        }
        // A sequence needs more + 1 bytes, so a two-byte lead at the last byte fails here.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // E0 80 80 gives 0 < 0x800 (overlong); ED A0 80 gives 0xD800 (a surrogate); F4 90 80 80
        // gives 0x110000 (above the maximum).
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        p += more + 1;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    // Most bytes take one or two output bytes; only 80-9F may take three.
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : b);
    }
    return out;
}

}  // namespace hxw
