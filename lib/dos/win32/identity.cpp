// File identity on Windows, by volume and file index, so that the converter
// never truncates one of its inputs by creating its output file.
#include <windows.h>

#include "../dos.h"
#include "host.h"

namespace dos {

namespace {

struct Identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

// Only files on a disk have an identity: not directories, pipes or consoles.
[[nodiscard]] bool identity_of_handle(HANDLE host, Identity& identity) {
    if (GetFileType(host) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(host, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

[[nodiscard]] bool identity_of(const char* path, Identity& identity) {
    if (path == nullptr) {
        HANDLE input;
        return win32::host_handle(stdin_handle, input) && identity_of_handle(input, identity);
    }
    // No access asked for: the file's attributes can be read even when
    // someone holds it open exclusively.
    HANDLE host = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (host == INVALID_HANDLE_VALUE) return false;
    bool known = identity_of_handle(host, identity);
    CloseHandle(host);
    return known;
}

}  // namespace

bool same_file(const char* path, const char* other) {
    Identity a, b;
    return identity_of(path, a) && identity_of(other, b) && a.volume == b.volume && a.index_high == b.index_high &&
           a.index_low == b.index_low;
}

// The rewritten copy gets the access rights of its directory, as a new file
// does on DOS: Windows has no permission bits to carry over.
Result copy_access_rights(const char*, Handle) { return Result::success(0); }

}  // namespace dos
