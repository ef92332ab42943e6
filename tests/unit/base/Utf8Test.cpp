// Text of unknown encoding: the UTF-8 check and the narrow code page it falls back to.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace {

TEST(Utf8, ValidOnlyForWellFormedSequences) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"C:\\work\\PROG.HXW", true},
        {"C:\\\xC3\xA9t\xC3\xA9\\x.hex", true},                // é, two bytes
        {"\xE6\x97\xA5\xE6\x9C\xAC.hex", true},                // 日本, three bytes each
        {"\xF0\x9F\x98\x80", true},                            // U+1F600, four bytes
        {"\xEF\xBF\xBF", true},                                // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},                            // U+10FFFF, the last one
        {"\xE9t\xE9", false},                                  // "été" in Windows-1252
        {"\x93\xFA\x96\x7B", false},                           // 日本 in CP932
        {"\x80", false},                                       // a continuation byte alone
        {"\xC3", false},                                       // a lead byte at the end
        {"\xE6\x97", false},                                   // a sequence cut short
        {"\xC3(", false},                                      // a lead byte without continuation
        {"\xC0\xAF", false},                                   // overlong '/'
        {"\xE0\x80\xAF", false},                               // overlong '/' in three bytes
        {"\xF0\x80\x80\xAF", false},                           // and in four
        {"\xED\xA0\x80", false},                               // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},                           // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},                       // five-byte forms
        {"\xFF", false},
        {std::string("a\0b", 3), true},                        // NUL is a character
    };
    for (const auto& c : cases) EXPECT_EQ(hxw::IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, Windows1252BecomesUtf8ByteForByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"PROG.HXW", "PROG.HXW"},
        {"C:\\Jos\xE9\\M\xFCller.hex", "C:\\Jos\xC3\xA9\\M\xC3\xBCller.hex"},
        {"\x80", "\xE2\x82\xAC"},          // euro sign
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // Š Ÿ
        {"\x81\x9D", "\xC2\x81\xC2\x9D"},  // undefined bytes: the C1 control of the same value
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},  // Latin-1 half
    };
    for (const auto& c : cases) {
        const std::string out = hxw::Windows1252ToUtf8(c.in);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
        EXPECT_TRUE(hxw::IsValidUtf8(out));
    }
    // Every byte becomes a character: whatever a line holds, its conversion is valid text.
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_TRUE(hxw::IsValidUtf8(hxw::Windows1252ToUtf8(all)));
    // Without an ANSI code page of the system's own, this system reads such text as 1252.
    EXPECT_EQ(hxw::AnsiToUtf8("Jos\xE9"), "Jos\xC3\xA9");
}

}  // namespace
