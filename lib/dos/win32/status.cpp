// What is at a path or behind a handle: its kind, attributes, time, size and
// identity, from the handle's own queries.
#include <cstring>

#include "win32.h"

namespace dos::host {

namespace {

constexpr uint8_t dos_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void put_date_time(const LARGE_INTEGER& written, Status& status) {
    FILETIME utc{static_cast<DWORD>(written.QuadPart), static_cast<DWORD>(written.QuadPart >> 32)};
    FILETIME local;
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
        status.date = date;
        status.time = time;
    }
}

// Only what is on a disk is a file or a directory: a pipe, the console, NUL
// and, under Wine, a FIFO or a socket of a Linux directory are not.
// GetFileInformationByHandle would do for the rest, but Wine refuses it for
// the standard handles it inherits from the host; these queries it answers,
// short of the volume of such a handle (0), for which the size and the last
// write stand in.
bool fill_status(HANDLE handle, Status& status) {
    memset(&status, 0, sizeof status);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        status.kind = Kind::other;
        return true;
    }
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    FILE_ID_INFO id;
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        return false;
    }
    status.kind = standard.Directory ? Kind::directory : Kind::file;
    status.attribute = static_cast<uint8_t>(basic.FileAttributes & dos_attributes);
    put_date_time(basic.LastWriteTime, status);
    const int64_t size = standard.EndOfFile.QuadPart;
    status.size = size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(size);
    Identity& identity = status.identity;
    identity.volume = id.VolumeSerialNumber;
    identity.volume_known = id.VolumeSerialNumber != 0;
    static_assert(sizeof id.FileId.Identifier == sizeof identity.file);
    memcpy(identity.file, id.FileId.Identifier, sizeof identity.file);
    identity.size = size;
    identity.written = basic.LastWriteTime.QuadPart;
    return true;
}

}  // namespace

// No access asked for: what an entry is can be read even while someone
// holds it open exclusively. Links are followed, a directory opens too, and
// under Wine a FIFO opens at once, without a writer.
bool status_of(const char* path, Status& status) {
    const HANDLE handle = CreateFileA(win32::system_path(path), 0, win32::share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = fill_status(handle, status);
    CloseHandle(handle);
    return known;
}

bool status_of_file(File file, Status& status) { return fill_status(win32::handle_of(file), status); }

}  // namespace dos::host
