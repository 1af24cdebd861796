// What keeps an in-place rewrite whole on Windows when a second run works on
// the same file at the same time, and when the power fails: the input open
// with writes denied and under a lock for the whole rewrite, and the data
// written through to the disk.
#include <windows.h>

#include "../dos.h"
#include "host.h"

namespace dos {

namespace {

using win32::Doing;

// The lock covers one byte far past the end of any file (at 2^62): Windows
// keeps every other handle from reading the bytes under a lock, and this
// lock covers none of the file's own.
constexpr DWORD lock_offset_high = 0x40000000;

// How often the name may pass to another file between our open and our lock
// before we give up: each time, another run finished rewriting it meanwhile.
constexpr int lock_attempts = 8;

// Volumes without byte-range locks: the file is used unlocked there, writes
// still denied.
[[nodiscard]] bool locks_unsupported(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

[[nodiscard]] bool same_file_number(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

// Whether the path still names the file open on `held`. The run that held
// the lock may have renamed that file away before it let go.
[[nodiscard]] bool still_named(const char* path, HANDLE held) {
    Result other = open_file(path, 0);
    if (!other.ok) return false;
    HANDLE named;
    bool same = win32::host_handle(other.value, named) && same_file_number(held, named);
    (void)close_file(other.value);
    return same;
}

}  // namespace

Result open_locked(const char* path) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        Result opened = win32::open_denying_writes(path);
        if (!opened.ok) return opened;
        HANDLE host;
        if (!win32::host_handle(opened.value, host)) return Result::failure(err_invalid_handle);
        OVERLAPPED at{};
        at.OffsetHigh = lock_offset_high;
        if (!LockFileEx(host, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD error = GetLastError();
            if (!locks_unsupported(error)) {
                (void)close_file(opened.value);
                return Result::failure(error == ERROR_LOCK_VIOLATION ? uint16_t{err_lock_violation}
                                                                     : win32::dos_code(error, Doing::opening));
            }
        }
        if (still_named(path, host)) return opened;
        (void)close_file(opened.value);
    }
    return Result::failure(err_lock_violation);
}

// The output buffer may still hold the last bytes written: they go out
// first. Only files on a disk are flushed; a pipe's flush would wait for its
// reader.
Result commit_file(Handle handle) {
    HANDLE host;
    if (!win32::host_handle(handle, host)) return Result::failure(err_invalid_handle);
    Result failure{};
    if (!win32::flush_output_of(handle, failure)) return failure.ok ? Result::failure(err_write_fault) : failure;
    if (GetFileType(host) != FILE_TYPE_DISK || FlushFileBuffers(host)) return Result::success(0);
    return Result::failure(win32::dos_code(GetLastError(), Doing::writing));
}

// Windows' file systems log their directory changes themselves, and not
// every one takes a flush of a directory: nothing is done here.
Result commit_directory(const char*) { return Result::success(0); }

}  // namespace dos
