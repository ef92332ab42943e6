// UTF-8 and UTF-16 for the Windows calls: the program's paths and names are UTF-8 everywhere,
// the system's wide calls take and give UTF-16. Converting at the call, not through the active
// code page, holds on every Windows, with or without UTF-8 as that page.
#pragma once
#include <string>

namespace hxw {

// UTF-16 of the UTF-8 text (an invalid sequence becomes U+FFFD).
std::wstring Widen(const std::string& text);
// UTF-8 of the UTF-16 text; length -1: up to its terminating zero.
std::string Narrow(const wchar_t* text, int length = -1);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.c_str(), int(text.size())); }

}  // namespace hxw
