// The file primitives over Win32 handles: bytes passed untouched (no text
// mode), links never acted through (links.cpp), the lock of an in-place
// rewrite far past the end of the file.
#include <winternl.h>

#include "win32.h"

namespace dos::host {

namespace {

using win32::Doing;
using win32::failed;
using win32::handle_of;

Result opened(HANDLE handle, File& file, Doing doing) {
    if (handle == INVALID_HANDLE_VALUE) return failed(GetLastError(), doing);
    file = win32::file_of(handle);
    return Result::success(0);
}

HANDLE open_host(const char* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A file cut to nothing where it is: the handle keeps its attributes, as a
// DOS create does, and follows no link (the caller made sure).
Result truncated(HANDLE handle, File& file) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        return failed(error, Doing::writing);
    }
    file = win32::file_of(handle);
    return Result::success(0);
}

bool is_disk_full(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// The lock covers one byte far past the end of any file (at 2^62): Windows
// keeps every other handle from reading the bytes under a lock, and this
// lock covers none of the file's own.
constexpr DWORD lock_offset_high = 0x40000000;

// Volumes without byte-range locks: the file is used unlocked there, writes
// still denied by the share mode of its open.
bool locks_unsupported(DWORD error) { return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION; }

}  // namespace

// Pages of their own, zeroed by the system.
void* take_memory(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }
void give_back_memory(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

// A directory is refused by CreateFileA itself (access denied, as on DOS).
// Denying writes, others may still read, rename and delete the file.
Result open_existing(const char* path, bool deny_writes, File& file) {
    const DWORD share = deny_writes ? FILE_SHARE_READ | FILE_SHARE_DELETE : win32::share_all;
    const Result r = opened(open_host(path, GENERIC_READ, share, OPEN_EXISTING), file, Doing::opening);
    if (r.ok) win32::opened_by_path(handle_of(file), path);
    return r;
}

// An existing file is cut to nothing only when it is the file itself, never
// through a link. A device (NUL, the console) or a pipe is written as it is.
Result create_file(const char* path, File& file) {
    const HANDLE existing = open_host(path, GENERIC_WRITE, win32::share_all, OPEN_EXISTING);
    if (existing == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!is_missing(error)) return failed(error, Doing::opening);
        return opened(open_host(path, GENERIC_WRITE, win32::share_all, CREATE_ALWAYS), file, Doing::opening);
    }
    if (GetFileType(existing) != FILE_TYPE_DISK) {
        file = win32::file_of(existing);
        return Result::success(0);
    }
    if (!win32::is_the_entry_itself(path)) {
        CloseHandle(existing);
        return Result::failure(err_access_denied);
    }
    return truncated(existing, file);
}

// CREATE_NEW fails on any existing entry of the name, a link included.
Result create_new_file(const char* path, File& file) {
    return opened(open_host(path, GENERIC_WRITE, win32::share_all, CREATE_NEW), file, Doing::creating_new);
}

Result close_file(File file) {
    win32::closed(handle_of(file));
    if (CloseHandle(handle_of(file))) return Result::success(0);
    return failed(GetLastError(), Doing::writing);
}

Result read_file(File file, void* buffer, uint32_t capacity, uint32_t& got) {
    DWORD n = 0;
    if (ReadFile(handle_of(file), buffer, capacity, &n, nullptr)) {
        got = n;
        return Result::success(0);
    }
    const DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of the data, not a fault.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        got = 0;
        return Result::success(0);
    }
    return failed(error, Doing::reading);
}

Sent write_file(File file, const uint8_t* bytes, size_t count, uint16_t& error) {
    size_t written = 0;
    while (written < count) {
        const size_t left = count - written;
        const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle_of(file), bytes + written, piece, &n, nullptr)) {
            const DWORD code = GetLastError();
            if (is_disk_full(code)) return Sent::short_write;
            error = win32::dos_code(code, Doing::writing);
            return Sent::failed;
        }
        if (n == 0) return Sent::short_write;
        written += n;
    }
    return Sent::all;
}

// What the system cannot tell the attributes of (under Wine a FIFO or a
// device of a Linux directory) follows nothing: it is deleted as it is.
Result remove(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Result::failure(err_access_denied);
    }
    DWORD error = 0;
    const bool itself = attributes == INVALID_FILE_ATTRIBUTES || win32::is_the_entry_itself(path);
    if (itself ? DeleteFileA(path) : win32::delete_link_itself(path, error)) return Result::success(0);
    return failed(error != 0 ? error : GetLastError(), Doing::deleting);
}

// MoveFileA never replaces an existing file, as on DOS. A link is not
// renamed: the system would move what it leads to.
Result rename_new(const char* from, const char* to) {
    if (!win32::is_the_entry_itself(from)) return Result::failure(err_access_denied);
    if (MoveFileA(from, to)) return Result::success(0);
    return failed(GetLastError(), Doing::renaming);
}

Result lock(File file) {
    OVERLAPPED at{};
    at.OffsetHigh = lock_offset_high;
    if (LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        return Result::success(0);
    }
    const DWORD error = GetLastError();
    if (locks_unsupported(error)) return Result::success(0);
    return error == ERROR_LOCK_VIOLATION ? Result::failure(err_lock_violation) : failed(error, Doing::opening);
}

// Only files on a disk are flushed; a pipe's flush would wait for its reader.
Result sync_file(File file) {
    const HANDLE handle = handle_of(file);
    if (GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle)) return Result::success(0);
    return failed(GetLastError(), Doing::writing);
}

// Windows' file systems log their directory changes themselves, and not
// every one takes a flush of a directory: nothing is done here.
Result sync_directory(const char*) { return Result::success(0); }

// The rewritten copy gets the access rights of its directory, as a new file
// does on DOS: Windows has no permission bits to carry over.
Result copy_access_rights(const char*, File) { return Result::success(0); }

File standard_file(Handle handle) {
    static constexpr DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return handle < 3 ? win32::file_of(GetStdHandle(which[handle])) : no_file;
}

// A write larger than what a pipe holds waits for its reader to take most
// of it. What the pipe holds is not asked: its blocks are 64 KB, what Linux
// pipes hold and near the pieces it got before. A disk file is told from
// others by its file number alone, which Wine gives for inherited handles
// too and without a call to its mount manager (the volume would cost one
// for every file read): two files of one number on two volumes can only
// make the buffer flush before a read where it need not.
HostFile output_target(File file) {
    constexpr size_t pipe_block = 64 * 1024;
    const HANDLE handle = handle_of(file);
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        IO_STATUS_BLOCK done;
        FILE_INTERNAL_INFORMATION number;
        if (NtQueryInformationFile(handle, &done, &number, sizeof number, FileInternalInformation) != 0) {
            return {HostFile::device, 0, 0, 0};
        }
        return {HostFile::disk_file, SIZE_MAX, 0, static_cast<uint64_t>(number.IndexNumber.QuadPart)};
    }
    case FILE_TYPE_PIPE: return {HostFile::stream, pipe_block, 0, 0};  // pipes and sockets
    default: return {HostFile::device, 0, 0, 0};                       // the console, NUL, a serial line
    }
}

// The console is put in code page 932 while the programs run (main.cpp):
// what they write is shown as it is.
bool shows_utf8(File) { return false; }

size_t utf8_from_cp932(const uint8_t*, size_t, char*, size_t, size_t& written) {
    written = 0;
    return 0;
}

}  // namespace dos::host
