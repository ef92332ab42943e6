#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/win32/WideText.h"
#include "cli/CliCommon.h"

const char* DetailSeparator() { return " - "; }

// The narrow argv is in the active code page: UTF-8 only with the manifest's page on Windows 10
// 1903 and later. The wide command line holds every name whatever the page.
char** Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return argv;
    // Kept for the program's whole run, as argv is.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    if (count != argc) {
        LocalFree(wide);
        return argv;
    }
    for (int i = 0; i < count; ++i) texts.push_back(hxw::Narrow(wide[i]));
    LocalFree(wide);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers.data();
}
