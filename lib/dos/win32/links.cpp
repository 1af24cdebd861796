// Links and other reparse points. Deleting, renaming or truncating through
// a symbolic link acts on what it leads to; under Wine a Unix link even looks
// like a plain file (no reparse point) and DeleteFileA and MoveFileA on it
// delete or move its target. So before acting on an entry the host makes
// sure the entry is the file itself: no reparse point, and opened without
// following anything, the system names it by its own directory and name.
#include <windows.h>

#include <string>

#include "host.h"

namespace dos::win32 {

namespace {

// The path the system gives an open entry (links on the way resolved).
[[nodiscard]] bool final_path(const std::string& path, std::string& out) {
    HANDLE h = CreateFileA(path.empty() ? "." : path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buffer) return false;
    out.assign(buffer, n);
    return true;
}

}  // namespace

bool is_the_entry_itself(const view::Resolved& at) {
    DWORD attributes = GetFileAttributesA(at.host_path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    std::string entry, directory;
    if (!final_path(at.host_path(), entry) || !final_path(at.host_dir, directory)) return false;
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return entry == directory + at.host_name;
}

// The entry itself goes, not what it leads to: a new empty file takes the
// link's place (a rename replaces the entry, it follows nothing), and that
// file is deleted.
bool delete_link_itself(const view::Resolved& at, DWORD& error) {
    std::string stand_in;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
        stand_in = at.host_dir + "~wadro" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".$$$";
        h = CreateFileA(stand_in.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(h);
    std::string path = at.host_path();
    if (!MoveFileExA(stand_in.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        DeleteFileA(stand_in.c_str());
        return false;
    }
    if (DeleteFileA(path.c_str())) return true;
    error = GetLastError();
    return false;
}

}  // namespace dos::win32
