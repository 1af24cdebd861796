// The names and directories of the Win32 host: the ANSI calls, whose names
// are code page 932 under a Japanese system (and under Wine in a Japanese
// locale), the programs' own; listings by FindFirstFileA; directories known
// by their full paths.
#include <cstring>
#include <string>
#include <unordered_map>

#include "win32.h"

namespace dos::host {

namespace {

using win32::Doing;

uint32_t copy_out(Bytes b, char* out, uint32_t capacity) {
    if (b.size > capacity) return 0;
    memcpy(out, b.data, b.size);
    return b.size;
}

uint16_t dos_date_time(const FILETIME& written, uint16_t& time) {
    FILETIME local;
    WORD date = 0, dos_time = 0;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &dos_time)) return 0;
    time = dos_time;
    return date;
}

constexpr uint8_t dos_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A link leads elsewhere, and Wine shows a FIFO, a socket or a device of a
// Linux directory as an empty file: what such entries are, the layer asks
// when it must know (an open that does not wait, see status.cpp).
Kind listed_kind(const WIN32_FIND_DATAA& found) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::directory;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::unknown;
    if (found.nFileSizeHigh == 0 && found.nFileSizeLow == 0) return Kind::unknown;
    return Kind::file;
}

// A name whose characters the ANSI code page lacks comes with "?" in their
// place, which no file's name holds: such an entry is reached by the
// system's short name where it has one, else it cannot be reached at all.
bool listed(const WIN32_FIND_DATAA& found, Listed& entry) {
    entry = Listed{};
    entry.name = Bytes::of(found.cFileName);
    entry.system_alias = Bytes::of(found.cAlternateFileName);
    if (memchr(entry.name.data, '?', entry.name.size) != nullptr) {
        if (entry.system_alias.empty()) return false;
        entry.name = entry.system_alias;
    }
    entry.kind = listed_kind(found);
    entry.attribute = static_cast<uint8_t>(found.dwFileAttributes & dos_attributes);
    entry.date = dos_date_time(found.ftLastWriteTime, entry.time);
    entry.size = found.nFileSizeHigh != 0 ? 0xFFFFFFFF : found.nFileSizeLow;
    return true;
}

bool is_dot_name(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Wildcards of the system's own: a name holding one cannot be looked up alone.
bool has_system_wildcard(Bytes name) {
    for (uint32_t i = 0; i < name.size; ++i) {
        if (strchr("*?<>\"", name.data[i]) != nullptr) return true;
    }
    return false;
}

// The directories of the run by full path, the drive letter in upper case:
// Windows takes "." and ".." by the letters of a path, and the layer spells
// every other component as the listing gave it, so equal full paths are one
// directory. This costs no more than the path itself; opening the directory
// for its file number costs a call to Wine's mount manager each time.
std::unordered_map<std::string, uint64_t> directory_numbers;

bool full_directory_path(const char* host_dir, std::string& full) {
    const char* path = win32::system_path(host_dir);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
    if (n == 0 || n >= sizeof buffer) return false;
    full.assign(buffer, n);
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (full.size() >= 2 && full[1] == ':' && full[0] >= 'a' && full[0] <= 'z') full[0] = static_cast<char>(full[0] - 0x20);
    return true;
}

}  // namespace

const Naming& naming() {
    static const Naming windows{true, false, true, '\\'};
    return windows;
}

uint32_t naming_bytes(Bytes host_name, char* out, uint32_t capacity) { return copy_out(host_name, out, capacity); }
uint32_t host_spelling(Bytes dos_bytes, char* out, uint32_t capacity) { return copy_out(dos_bytes, out, capacity); }

Result list_directory(uint32_t, const char* host_dir, Lister take, void* context) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((std::string(host_dir) + '*').c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return Result::success(0);  // not even "." and "..": an empty root
        return win32::failed(code, Doing::searching);
    }
    do {
        Listed entry;
        if (!is_dot_name(found.cFileName) && listed(found, entry)) take(context, entry);
    } while (FindNextFileA(search, &found));
    // A listing cut short by an error is no listing.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code == ERROR_NO_MORE_FILES) return Result::success(0);
    return win32::failed(code, Doing::searching);
}

// The system finds the one name asked for, in any case and by its short
// name too, at the cost of one lookup instead of a listing. Nothing else
// is asked: what vanished meanwhile is found missing when it is opened.
bool report_changes(uint32_t, const char* host_dir, Bytes missed, const Changes& changes) {
    if (missed.empty() || has_system_wildcard(missed)) return true;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((std::string(host_dir) + std::string(missed.data, missed.size)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
    }
    FindClose(search);
    Listed entry;
    if (!is_dot_name(found.cFileName) && listed(found, entry)) changes.appeared(changes.context, entry);
    return true;
}

void forget_directories() { directory_numbers.clear(); }

bool directory_identity(const char* host_dir, Identity& identity) {
    std::string full;
    if (!full_directory_path(host_dir, full)) return false;
    const auto known = directory_numbers.emplace(full, directory_numbers.size() + 1).first;
    identity = Identity{};
    identity.file[0] = known->second;
    identity.volume_known = true;
    return true;
}

}  // namespace dos::host
