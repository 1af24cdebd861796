// Links and other reparse points. Deleting, renaming or truncating through a
// symbolic link acts on what it leads to; under Wine a Unix link even looks
// like a plain file (no reparse point), and DeleteFileA and MoveFileA on it
// delete or move its target. So before acting on an entry the host makes
// sure the entry is the file itself: no reparse point, and opened without
// following anything, the system names it by its own directory and name.
#include <string>

#include "win32.h"

namespace dos::win32 {

namespace {

// The path the system gives an open entry (links on the way resolved).
bool final_path(const std::string& path, std::string& out) {
    const HANDLE h = CreateFileA(system_path(path.c_str()), 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buffer) return false;
    out.assign(buffer, n);
    return true;
}

}  // namespace

size_t name_start(const std::string& path) {
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    for (size_t i = start; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
        // A separator's byte may be the second of a double-byte character
        // in the system's code page.
        i += IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    return start;
}

bool is_the_entry_itself(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    const std::string whole(path);
    const size_t name_at = name_start(whole);
    std::string entry, directory;
    if (!final_path(whole, entry) || !final_path(whole.substr(0, name_at), directory)) return false;
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return entry == directory + whole.substr(name_at);
}

// The entry itself goes, not what it leads to: a new empty file takes the
// link's place (a rename replaces the entry, it follows nothing), and that
// file is deleted.
bool delete_link_itself(const char* path, DWORD& error) {
    const std::string whole(path);
    const std::string directory = whole.substr(0, name_start(whole));
    std::string stand_in;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
        stand_in = directory + "~wadro" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".$$$";
        h = CreateFileA(stand_in.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(h);
    if (!MoveFileExA(stand_in.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        DeleteFileA(stand_in.c_str());
        return false;
    }
    if (DeleteFileA(path)) return true;
    error = GetLastError();
    return false;
}

}  // namespace dos::win32
