/*
 * Builds one JSON object as text by appending "key":value pairs to body_ in call order. Every
 * setter funnels through Raw, which adds the comma and the quoted key. String values and keys pass
 * through Quote, which escapes quotes, backslashes and control characters. Quote copies
 * well-formed UTF-8 sequences whole, checking each with Utf8Length, and replaces any other byte
 * with U+FFFD.
 */
#include "station/JsonLine.h"

#include <cstdio>

namespace {
// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t Utf8Length(const std::string& s, size_t i) {
    const unsigned char c = s[i];
    size_t n;
    uint32_t min;
    if (c < 0x80) return 1;
    // The lead byte fixes the length, and min is the lowest code point that length may carry. This
    // rejects overlong forms, such as C0 80, which decodes to 0.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    // 0x7F >> n keeps the lead byte's payload bits: 1Fh for n = 2, 0Fh for n = 3, 07h for n = 4.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = s[i + k];
        if ((d & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    // Surrogates such as ED A0 80 (D800h) and values beyond 10FFFFh count as no sequence.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}
}  // namespace

std::string JsonLine::Quote(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (c == '"' || c == '\\') {
            out += '\\', out += char(c), ++i;
        } else if (c == '\n') {
            out += "\\n", ++i;
        } else if (c == '\r') {
            out += "\\r", ++i;
        } else if (c == '\t') {
            out += "\\t", ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
            out += esc, ++i;
        } else if (const size_t n = Utf8Length(text, i)) {
            out.append(text, i, n), i += n;
        } else {
            // Only the one bad byte is replaced, and scanning resumes at the next byte. A
            // truncated E2 82 at the end of the text thus becomes two U+FFFD.
            out += "\xEF\xBF\xBD", ++i;
        }
    }
    out += '"';
    return out;
}

JsonLine& JsonLine::Raw(const char* key, const std::string& json) {
    // A comma goes before every pair but the first, so Text() is valid even with no pairs ("{}").
    if (!body_.empty()) body_ += ',';
    body_ += Quote(key);
    body_ += ':';
    body_ += json;
    return *this;
}

JsonLine& JsonLine::Str(const char* key, const std::string& value) { return Raw(key, Quote(value)); }
JsonLine& JsonLine::Num(const char* key, uint64_t value) { return Raw(key, std::to_string(value)); }
JsonLine& JsonLine::Int(const char* key, int64_t value) { return Raw(key, std::to_string(value)); }
JsonLine& JsonLine::Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
JsonLine& JsonLine::Null(const char* key) { return Raw(key, "null"); }

JsonLine& JsonLine::Fixed3(const char* key, double value) {
    char text[48];
    // Negative values are written as 0.000; 2.5 becomes 2.500.
    std::snprintf(text, sizeof text, "%.3f", value < 0 ? 0.0 : value);
    return Raw(key, text);
}

JsonLine& JsonLine::Strings(const char* key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) list += ',';
        list += Quote(values[i]);
    }
    list += ']';
    return Raw(key, list);
}
