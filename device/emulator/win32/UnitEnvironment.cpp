/*
 * Reads where the emulated unit keeps its files and which faults it shows from the process
 * environment. The wide Windows results are narrowed with hxw::Narrow. An unset unit folder falls
 * back to "unit" beside the module holding this code. An unset bay folder reads as "". A fault
 * list that cannot be parsed becomes a fault set that refuses every open.
 */
#include "device/emulator/win32/UnitEnvironment.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "base/win32/WideText.h"

namespace {
// The folder and the variable as UTF-8, as every path of the program is, whatever the code page.
std::string ThisModuleFolder() {
    HMODULE self = nullptr;
    // FROM_ADDRESS on this function's own address finds the module that contains this code, which
    // may be a DLL rather than the host program; UNCHANGED_REFCOUNT means no FreeLibrary is owed.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&ThisModuleFolder), &self)) {
        return ".";
    }
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut short, so it is treated like a failure.
    if (n == 0 || n >= MAX_PATH) return ".";
    std::string folder = hxw::Narrow(path, int(n));
    size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? "." : folder.substr(0, cut);
}

std::string Variable(const wchar_t* name) {
    // With no buffer the call returns the size needed, terminator included; 0 means the variable
    // is unset.
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::string();
    std::vector<wchar_t> value(n);
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    // On success the second call returns the length without the terminator, so got < n; a value
    // that grew between the calls reads as unset.
    return got == 0 || got >= n ? std::string() : hxw::Narrow(value.data(), int(got));
}
}  // namespace

std::string UnitFolderFromEnvironment() {
    const std::string dir = Variable(L"TESSMARK_UNIT_DIR");
    if (!dir.empty()) return dir;
    return ThisModuleFolder() + "\\unit";
}

std::string UnitBayFolderFromEnvironment() { return Variable(L"TESSMARK_UNIT_BAY"); }

UnitFaults UnitFaultsFromEnvironment() {
    UnitFaults faults;
    const char* text = std::getenv("TESSMARK_UNIT_FAULT");
    std::string bad;
    if (text && !ParseUnitFaults(text, faults, bad)) {
        faults = UnitFaults{};
        faults.RefuseOpen = true;
    }
    return faults;
}
