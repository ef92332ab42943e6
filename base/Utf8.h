// Text that came from outside in an unknown encoding: whether it is UTF-8, and the narrow code
// pages that files written by earlier Windows programs use.
#pragma once
#include <string>
#include <string_view>

namespace hxw {

// Whether text is well-formed UTF-8: every sequence complete, no overlong form, no UTF-16
// surrogate, nothing above U+10FFFF. Plain ASCII (and the empty text) is UTF-8.
bool IsValidUtf8(std::string_view text);

// Windows-1252 (Western European) text as UTF-8. The five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) become U+0081 ... U+009D, as Windows itself converts them.
std::string Windows1252ToUtf8(std::string_view text);

// Text written in the system's ANSI code page, as UTF-8. On Windows that is the code page the
// system gives programs that do not declare UTF-8 (its system locale's, 932 on a Japanese
// system, 1252 on a Western one), whatever this program declares. Elsewhere there is no such
// page: the text is read as Windows-1252, the page of most such files, and every byte still
// becomes a character, so the text stays readable and valid.
std::string AnsiToUtf8(std::string_view text);

}  // namespace hxw
