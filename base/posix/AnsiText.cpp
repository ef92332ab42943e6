// POSIX systems have no ANSI code page of their own: files that carry one come from Windows,
// where most such files were written in Windows-1252 (see base/Utf8.h).
#include "base/Utf8.h"

namespace hxw {

std::string AnsiToUtf8(std::string_view text) { return Windows1252ToUtf8(text); }

}  // namespace hxw
