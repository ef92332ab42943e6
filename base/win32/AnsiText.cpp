// The system's ANSI code page. A program that declares UTF-8 in its manifest gets CP_UTF8 from
// GetACP, so the page the system gives every other program is asked for where the system keeps
// it: the code page of its system locale, as the registry holds it for the boot, else as the
// locale reports it.
#include <windows.h>

#include <string>

#include "base/Utf8.h"
#include "base/win32/WideText.h"

namespace hxw {
namespace {
UINT CodePageFromRegistry() {
    wchar_t value[16] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                     RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return 0;
    return UINT(wcstoul(value, nullptr, 10));
}

UINT CodePageOfSystemLocale() {
    DWORD page = 0;
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<wchar_t*>(&page), sizeof page / sizeof(wchar_t)))
        return 0;
    return UINT(page);
}

bool Usable(UINT page) { return page != 0 && page != CP_UTF8 && IsValidCodePage(page); }

UINT SystemAnsiCodePage() {
    static const UINT page = [] {
        UINT p = CodePageFromRegistry();
        if (!Usable(p)) p = CodePageOfSystemLocale();
        // A system that itself runs on UTF-8 leaves no older page to find: most such files were
        // written in Western European.
        return Usable(p) ? p : 1252u;
    }();
    return page;
}
}  // namespace

std::string AnsiToUtf8(std::string_view text) {
    if (text.empty()) return std::string();
    const UINT page = SystemAnsiCodePage();
    const int n = MultiByteToWideChar(page, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return Windows1252ToUtf8(text);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(page, 0, text.data(), int(text.size()), &wide[0], n);
    return Narrow(wide);
}

}  // namespace hxw
