// What is at a path or behind a handle: its kind, attributes, time, size and
// identity, from the handle's own queries.
//
// Under Wine the volume of a file costs a call to its mount manager, many
// times the rest of the queries together (FileIdInfo asks for it too), and
// the layer asks for the status of every file it opens. So a file opened by
// path takes the volume of its directory, asked once per directory: every
// entry of a directory lies on its volume, but for a link, which is asked
// for itself. Handles inherited from Wine's host have no volume it can tell:
// the size and the last write stand in for it (see host.h).
#include <winternl.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "win32.h"

namespace dos::host {

namespace {

constexpr uint8_t dos_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The file systems whose file numbers do not fit in 64 bits (ReFS) give
// this one for all of them; their full identifiers take FileIdInfo.
constexpr LONGLONG no_file_number = -1;

std::unordered_map<std::string, DWORD> volume_of_directory;  // by full path
std::unordered_map<HANDLE, std::string> path_of_handle;      // files open_existing opened

DWORD asked_volume(HANDLE handle) {
    DWORD serial = 0;
    return GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) ? serial : 0;
}

bool directory_of(const std::string& path, std::string& full) {
    const std::string directory = path.substr(0, win32::name_start(path));
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(win32::system_path(directory.c_str()), sizeof buffer, buffer, nullptr);
    if (n == 0 || n >= sizeof buffer) return false;
    full.assign(buffer, n);
    return true;
}

// The volume serial of the file open on `handle`, which was opened by
// `path`; 0 where it is not known.
DWORD volume_at(const std::string& path, HANDLE handle) {
    const DWORD attributes = GetFileAttributesA(win32::system_path(path.c_str()));
    std::string directory;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !directory_of(path, directory)) {
        return asked_volume(handle);
    }
    const auto known = volume_of_directory.find(directory);
    if (known != volume_of_directory.end()) return known->second;
    const DWORD serial = asked_volume(handle);
    if (serial != 0) volume_of_directory.emplace(directory, serial);
    return serial;
}

bool file_number(HANDLE handle, Identity& identity) {
    IO_STATUS_BLOCK done;
    FILE_INTERNAL_INFORMATION number;
    if (NtQueryInformationFile(handle, &done, &number, sizeof number, FileInternalInformation) != 0) return false;
    if (number.IndexNumber.QuadPart != no_file_number) {
        identity.file[0] = static_cast<uint64_t>(number.IndexNumber.QuadPart);
        return true;
    }
    FILE_ID_INFO id;
    if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) return false;
    static_assert(sizeof id.FileId.Identifier == sizeof identity.file);
    memcpy(identity.file, id.FileId.Identifier, sizeof identity.file);
    return true;
}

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
// the standard handles it inherits from the host; these queries it answers.
// `path`: what the handle was opened by, if anything.
bool fill_status(HANDLE handle, const std::string* path, Status& status) {
    memset(&status, 0, sizeof status);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        status.kind = Kind::other;
        return true;
    }
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    Identity& identity = status.identity;
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) || !file_number(handle, identity)) {
        return false;
    }
    status.kind = standard.Directory ? Kind::directory : Kind::file;
    status.attribute = static_cast<uint8_t>(basic.FileAttributes & dos_attributes);
    put_date_time(basic.LastWriteTime, status);
    const int64_t size = standard.EndOfFile.QuadPart;
    status.size = size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(size);
    identity.volume = path != nullptr ? volume_at(*path, handle) : asked_volume(handle);
    identity.volume_known = identity.volume != 0;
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
    const std::string opened_by(path);
    const bool known = fill_status(handle, &opened_by, status);
    CloseHandle(handle);
    return known;
}

bool status_of_file(File file, Status& status) {
    const HANDLE handle = win32::handle_of(file);
    const auto opened = path_of_handle.find(handle);
    return fill_status(handle, opened != path_of_handle.end() ? &opened->second : nullptr, status);
}

}  // namespace dos::host

namespace dos::win32 {

void opened_by_path(HANDLE handle, const char* path) { host::path_of_handle[handle] = path; }
void closed(HANDLE handle) { host::path_of_handle.erase(handle); }

}  // namespace dos::win32
