// File-handle services over Win32 handles, bytes passed untouched (no text
// mode), writes gathered in the hosts' output buffer.
#include <windows.h>

#include <cstring>
#include <string>

#include "../dos.h"
#include "../output_buffer.h"
#include "host.h"

namespace dos::win32 {

uint16_t dos_code(unsigned long win32_error, Doing doing) {
    switch (win32_error) {
    case ERROR_FILE_EXISTS:     // 80: a rename onto an existing file
    case ERROR_ALREADY_EXISTS:  // 183
        return doing == Doing::creating_new ? err_file_exists : err_access_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return err_access_denied;
    case ERROR_INVALID_NAME:
        // A bad character in a name: no such file, or no such directory
        // when it stands in the directory part of a search.
        return doing == Doing::searching ? err_path_not_found : err_file_not_found;
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return err_path_not_found;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return doing == Doing::reading ? err_read_fault : err_write_fault;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return err_general_failure;
    default:
        break;
    }
    // Up to 0x58 the Win32 codes are the DOS extended error codes themselves.
    if (win32_error != 0 && win32_error <= 0x58) return static_cast<uint16_t>(win32_error);
    return doing == Doing::writing ? err_write_fault
         : doing == Doing::reading ? err_read_fault
                                   : err_general_failure;
}

namespace {

// DOS handles: 0 to 2 are the standard handles of the process, 3 and 4 stay
// unused as on DOS (AUX and PRN), files get 5 and up.
constexpr Handle first_file_handle = 5;
constexpr Handle handle_count = 20;

struct Slot {
    HANDLE handle;
    bool open;
};
Slot slots[handle_count];
bool standard_handles_taken;

void take_standard_handles() {
    if (standard_handles_taken) return;
    standard_handles_taken = true;
    slots[stdin_handle] = {GetStdHandle(STD_INPUT_HANDLE), true};
    slots[stdout_handle] = {GetStdHandle(STD_OUTPUT_HANDLE), true};
    slots[stderr_handle] = {GetStdHandle(STD_ERROR_HANDLE), true};
}

[[nodiscard]] bool is_disk_full(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Writes every byte, or stops at a full disk (short) or an error.
Sent send(Handle handle, const uint8_t* bytes, size_t count, unsigned long& error) {
    HANDLE host;
    if (!host_handle(handle, host)) {
        error = ERROR_INVALID_HANDLE;
        return Sent::failed;
    }
    size_t written = 0;
    while (written < count) {
        DWORD piece = 0;
        if (!WriteFile(host, bytes + written, static_cast<DWORD>(count - written), &piece, nullptr)) {
            error = GetLastError();
            return is_disk_full(error) ? Sent::short_write : Sent::failed;
        }
        if (piece == 0) return Sent::short_write;
        written += piece;
    }
    return Sent::all;
}

uint16_t write_code(unsigned long error) { return dos_code(error, Doing::writing); }

// Whether the output buffer may gather everything for a handle: a file on
// a disk or a pipe; the console or another device not.
HostFile describe(Handle handle) {
    // A write larger than what a pipe holds waits for its reader to take
    // most of it. What the pipe holds is not asked: its blocks are 64 KB,
    // what Linux pipes hold and near the pieces it got before.
    constexpr size_t pipe_block = 64 * 1024;
    HANDLE host;
    if (!host_handle(handle, host)) return {HostFile::device, 0, 0, 0};
    switch (GetFileType(host)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(host, &info)) return {HostFile::device, 0, 0, 0};
        const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return {HostFile::disk_file, SIZE_MAX, info.dwVolumeSerialNumber, index};
    }
    case FILE_TYPE_PIPE: return {HostFile::stream, pipe_block, 0, 0};  // pipes and sockets
    default: return {HostFile::device, 0, 0, 0};                       // the console, NUL, a serial line
    }
}

OutputBuffer<send, write_code, describe> output;

// Shared by every call that may hold files open while renaming or deleting
// them, as DOS allows.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result open_host(const std::string& path, DWORD access, DWORD disposition, Doing doing, DWORD share = share_all) {
    Handle handle = first_file_handle;
    while (handle < handle_count && slots[handle].open) ++handle;
    if (handle == handle_count) return Result::failure(err_too_many_open);
    HANDLE host = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (host == INVALID_HANDLE_VALUE) return Result::failure(dos_code(GetLastError(), doing));
    slots[handle] = {host, true};
    return Result::success(handle);
}

}  // namespace

bool host_handle(Handle handle, HANDLE& host) {
    take_standard_handles();
    if (handle >= handle_count || !slots[handle].open) return false;
    host = slots[handle].handle;
    return true;
}

bool flush_output() { return output.flush_all(); }

bool flush_output_of(Handle handle, Result& failure) { return output.commit(handle, failure); }

Result open_denying_writes(const char* path) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_existing(path, at, error)) return Result::failure(error);
    return open_host(at.host_path(), GENERIC_READ, OPEN_EXISTING, Doing::opening, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

}  // namespace dos::win32

namespace dos {

using namespace win32;

// A directory is refused by CreateFileA itself (access denied, as on DOS).
Result open_file(const char* path, uint8_t) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_existing(path, at, error)) return Result::failure(error);
    return open_host(at.host_path(), GENERIC_READ, OPEN_EXISTING, Doing::opening);
}

// An existing file is truncated only when it is the file itself, never
// through a link.
Result create_file(const char* path, uint16_t) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_new(path, at, error)) return Result::failure(error);
    if (at.exists && !is_the_entry_itself(at)) return Result::failure(err_access_denied);
    Result r = open_host(at.host_path(), GENERIC_WRITE, CREATE_ALWAYS, Doing::opening);
    if (r.ok && !at.exists) at.note_created();
    return r;
}

// CREATE_NEW fails on any existing entry of the name, a link included.
Result create_new_file(const char* path) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_new(path, at, error)) return Result::failure(error);
    Result r = open_host(at.host_path(), GENERIC_WRITE, CREATE_NEW, Doing::creating_new);
    if (r.ok) at.note_created();
    return r;
}

Result close_file(Handle handle) {
    HANDLE host;
    if (!host_handle(handle, host)) return Result::failure(err_invalid_handle);
    Result failure{};
    bool flushed = output.release(handle, failure);
    slots[handle].open = false;
    if (!CloseHandle(host)) return Result::failure(dos_code(GetLastError(), Doing::writing));
    if (!flushed) return failure.ok ? Result::failure(err_write_fault) : failure;
    return Result::success(0);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    output.before_read(handle);
    HANDLE host;
    if (!host_handle(handle, host)) return Result::failure(err_invalid_handle);
    DWORD got = 0;
    if (ReadFile(host, buffer, capacity, &got, nullptr)) return Result::success(static_cast<uint16_t>(got));
    DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of the data, not a fault.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return Result::success(0);
    return Result::failure(dos_code(error, Doing::reading));
}

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    HANDLE host;
    if (!host_handle(handle, host)) return Result::failure(err_invalid_handle);
    return output.write(handle, bytes, count);
}

// A link is deleted itself, never what it leads to.
Result delete_file(const char* path) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_existing(path, at, error)) return Result::failure(error);
    DWORD failed = 0;
    if (is_the_entry_itself(at) ? DeleteFileA(at.host_path().c_str()) : delete_link_itself(at, failed)) {
        at.note_removed();
        return Result::success(0);
    }
    return Result::failure(dos_code(failed != 0 ? failed : GetLastError(), Doing::deleting));
}

// MoveFileA never replaces an existing file, as on DOS. A link is not
// renamed: the system would move what it leads to.
Result rename_file(const char* old_path, const char* new_path) {
    view::Resolved from, to;
    uint16_t error = 0;
    if (!resolve_existing(old_path, from, error)) return Result::failure(error);
    if (!is_the_entry_itself(from)) return Result::failure(err_access_denied);
    if (!resolve_new(new_path, to, error)) return Result::failure(error);
    if (!MoveFileA(from.host_path().c_str(), to.host_path().c_str())) {
        return Result::failure(dos_code(GetLastError(), Doing::renaming));
    }
    from.note_removed();
    to.note_created();
    return Result::success(0);
}

}  // namespace dos
