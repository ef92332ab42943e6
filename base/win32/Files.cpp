// The file system calls of Windows. The program's paths are UTF-8; every call here takes them
// to UTF-16 and uses the wide calls, so a name outside ASCII works whatever the active code page
// (also without the manifest's UTF-8 page, before Windows 10 1903). Names that come out (the
// temporary folder, a folder's entries) go back to UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <random>
#include <string>

#include "base/AtomicReplace.h"
#include "base/File.h"
#include "base/SystemError.h"
#include "base/win32/WideText.h"

namespace hxw {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const wchar_t* text, int length) {
    if (length < 0) length = int(wcslen(text));
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], n, nullptr, nullptr);
    return narrow;
}

namespace {
// Notes a failed Windows call, with the system's message for its error in the user's language.
void NoteWindowsError(DWORD e = GetLastError()) {
    SystemFailure kind = SystemFailure::Other;
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            kind = SystemFailure::Missing;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            kind = SystemFailure::Denied;
            break;
        case ERROR_WRITE_PROTECT:
            kind = SystemFailure::ReadOnlyMedium;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            kind = SystemFailure::NoSpace;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            kind = SystemFailure::Exists;
            break;
        default:
            break;
    }
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, e, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? Narrow(text, int(n)) : "Windows error " + std::to_string(e);
    if (text) LocalFree(text);
    NoteSystemError(kind, std::move(message));
}

FileTime LocalTime(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME t;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

// Windows has no file without a name: every save takes a named one.
ReplaceCalls::Create CreateUnnamed(const std::string&, int&, std::string&) { return ReplaceCalls::Create::Unsupported; }
ReplaceCalls::Create NameUnnamed(int, const std::string&) { return ReplaceCalls::Create::Failed; }
void CloseUnnamed(int) {}

ReplaceCalls::Create CreateNew(const std::string& path) {
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return ReplaceCalls::Create::Exists;
        NoteWindowsError(e);
        return ReplaceCalls::Create::Failed;
    }
    CloseHandle(h);
    return ReplaceCalls::Create::Created;
}

bool FlushToDevice(const std::string& path) {
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteWindowsError();
        return false;
    }
    const bool ok = FlushFileBuffers(h) != 0;
    if (!ok) NoteWindowsError();
    return (CloseHandle(h) != 0) && ok;
}

// A target another program holds open for a moment (a second save of the same file looking at
// it, a virus scanner, the search indexer) refuses the rename until it is closed: tried again
// for up to two seconds before the save fails.
bool RenameOver(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = Widen(from), wideTo = Widen(to);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD e = GetLastError();
        if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt == 40) {
            NoteWindowsError(e);
            return false;
        }
        Sleep(50);
    }
}

// The rename is written through; Windows has no flush of a folder.
bool FlushFolderOf(const std::string&) { return true; }

void Remove(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

const ReplaceCalls kSystemCalls{CreateUnnamed, NameUnnamed,   CloseUnnamed, CreateNew,
                                FlushToDevice, RenameOver,    FlushFolderOf, Remove};

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}
}  // namespace

const ReplaceCalls& SystemReplaceCalls() { return kSystemCalls; }

ThreadNote& ThisThreadsNote() {
    static const DWORD slot = TlsAlloc();
    // Without a slot (none left) every thread shares one note: a reason may be another thread's,
    // never a crash.
    static ThreadNote shared{SystemFailure::None, {}};
    if (slot == TLS_OUT_OF_INDEXES) return shared;
    auto* note = static_cast<ThreadNote*>(TlsGetValue(slot));
    if (!note) {
        // Kept for the thread's life and left to the system at its end: a few hundred bytes a
        // thread, and no destructor that could run while the loader holds its lock.
        note = new (std::nothrow) ThreadNote{SystemFailure::None, {}};
        if (!note || !TlsSetValue(slot, note)) {
            delete note;
            return shared;
        }
    }
    return *note;
}

bool File::Open(const std::string& path, const char* mode) {
    Close();
    f_ = _wfopen(Widen(path).c_str(), Widen(mode).c_str());
    if (!f_) NoteErrno();
    return f_ != nullptr;
}

// Windows has no call that starts writing a file out without waiting for it.
void File::StartWriteBack() {}

bool File::Seek(uint64_t offset) {
    return f_ && _fseeki64(f_, static_cast<long long>(offset), SEEK_SET) == 0;
}

bool ReadFileStatus(std::FILE*, const std::string& path, FileStatus& status) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
        NoteWindowsError();
        return false;
    }
    status.Regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    status.Size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.Creation = LocalTime(data.ftCreationTime);
    status.LastWrite = LocalTime(data.ftLastWriteTime);
    status.LastAccess = LocalTime(data.ftLastAccessTime);
    status.Attributes = uint8_t(data.dwFileAttributes & 0xFF);
    return true;
}

bool FileSize(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

PathKind KindOf(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathKind::Regular;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_UNKNOWN ? PathKind::Regular : PathKind::Other;
}

namespace {
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!FileIdentity(a, ia) || !FileIdentity(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

// Links on Windows are followed by the system's own calls; the replace keeps the name given.
bool FollowLinks(const std::string& path, std::string& resolved) {
    resolved = path;
    return true;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A new file takes its permissions from the folder, as the replaced one did.
void CopyPermissions(const std::string&, const std::string&) {}

std::string TempFolderPath() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return std::string();
    std::string path = Narrow(folder, int(n));
    // "C:\" keeps its separator: without it the name is the drive's current folder.
    while (path.size() > 3 && EndsInSeparator(path)) path.pop_back();
    return path;
}

std::string CreateTempFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return std::string();
    wchar_t name[MAX_PATH + 1];
    if (!GetTempFileNameW(folder, L"tsm", 0, name)) return std::string();
    return Narrow(name);
}

// Windows has no file without a name: a named one, removed when the object goes.
bool ScratchFile::Create() {
    Release();
    path_ = CreateTempFile();
    return !path_.empty();
}

void ScratchFile::Release() {
    if (!path_.empty()) RemoveFile(path_);
    handle_ = -1;
    path_.clear();
}

std::string CreateTempFolder(const std::string& prefix) {
    const std::string folder = TempFolderPath();
    if (folder.empty()) return std::string();
    static std::atomic<uint32_t> counter{0};
    std::random_device device;
    const uint64_t seed = uint64_t{device()} ^
                          uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (uint64_t{GetCurrentProcessId()} << 32) ^ counter.fetch_add(1);
    std::mt19937_64 mix(seed);
    for (int attempt = 0; attempt < 64; ++attempt) {
        char unique[20];
        std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(mix()));
        const std::string path = WithFolderSeparator(folder) + prefix + unique;
        // A new folder inherits the permissions of the user's own temporary folder.
        if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
    }
    return std::string();
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Widen(WithFolderSeparator(folder) + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    std::sort(names.begin(), names.end());
    return ok;
}

bool RemoveTree(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    // A read-only mark would refuse the removal; it is ours to remove.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(wide.c_str()) != 0;
    bool ok = true;
    // A junction or folder link goes by itself; what it leads to is not ours.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<std::string> names;
        ok = ListFolder(path, names);
        for (const std::string& name : names) ok = RemoveTree(WithFolderSeparator(path) + name) && ok;
    }
    return RemoveDirectoryW(wide.c_str()) != 0 && ok;
}

void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

void RemoveFile(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

bool MakeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (CreateDirectoryW(Widen(folder).c_str(), nullptr)) return true;
    const DWORD attributes = AttributesOf(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithFolderSeparator(const std::string& folder) {
    if (folder.empty()) return folder;
    const char last = folder.back();
    if (last == '\\' || last == '/' || last == ':') return folder;
    return folder + '\\';
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace hxw
