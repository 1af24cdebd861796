// File identity on Windows, by volume and file number, so that the converter
// never truncates one of its inputs by creating its output file.
#include <windows.h>

#include <cstring>

#include "../dos.h"
#include "host.h"

namespace dos {

namespace {

struct Identity {
    ULONGLONG volume;  // 0: not known
    FILE_ID_128 file;
    LONGLONG size;
    LONGLONG written;
};

// Only files on a disk have an identity: not directories, pipes or consoles.
// GetFileInformationByHandle would do, but Wine refuses it for the standard
// handles it inherits from the host; these queries it answers, short of the
// volume of such a handle.
[[nodiscard]] bool identity_of_handle(HANDLE host, Identity& identity) {
    if (GetFileType(host) != FILE_TYPE_DISK) return false;
    FILE_ID_INFO id;
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(host, FileIdInfo, &id, sizeof id) ||
        !GetFileInformationByHandleEx(host, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(host, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    if (standard.Directory) return false;
    identity = {id.VolumeSerialNumber, id.FileId, standard.EndOfFile.QuadPart, basic.LastWriteTime.QuadPart};
    return true;
}

// One file: the same number on the same volume. Where a volume is not known,
// the size and the time of the last write stand in for it, as they always
// agree for one file.
[[nodiscard]] bool same_identity(const Identity& a, const Identity& b) {
    if (std::memcmp(a.file.Identifier, b.file.Identifier, sizeof a.file.Identifier) != 0) return false;
    if (a.volume != 0 && b.volume != 0) return a.volume == b.volume;
    return a.size == b.size && a.written == b.written;
}

[[nodiscard]] bool identity_of(const char* path, Identity& identity) {
    if (path == nullptr) {
        HANDLE input;
        return win32::host_handle(stdin_handle, input) && identity_of_handle(input, identity);
    }
    view::Resolved at;
    uint16_t error = 0;
    if (!win32::resolve_existing(path, at, error)) return false;
    // No access asked for: the file's attributes can be read even when
    // someone holds it open exclusively.
    HANDLE host = CreateFileA(at.host_path().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (host == INVALID_HANDLE_VALUE) return false;
    bool known = identity_of_handle(host, identity);
    CloseHandle(host);
    return known;
}

}  // namespace

bool same_file(const char* path, const char* other) {
    Identity a, b;
    return identity_of(path, a) && identity_of(other, b) && same_identity(a, b);
}

// The rewritten copy gets the access rights of its directory, as a new file
// does on DOS: Windows has no permission bits to carry over.
Result copy_access_rights(const char*, Handle) { return Result::success(0); }

}  // namespace dos
