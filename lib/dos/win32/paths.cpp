// DOS paths to host paths on Windows: one directory table per host directory
// (by its full path) for the whole run, reached by the walk of
// view/resolve.h, so that every call reaches the system under the entry's
// own long name. Windows finds names in any case. A name the system gives a
// short name of its own keeps that one as its DOS name where it is free.
//
// A miss asks the system for that one name (it finds long and short names in
// any case) instead of listing the directory again.
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>

#include "../dos.h"
#include "../view/names.h"
#include "host.h"

namespace dos::win32 {

namespace {

// The one place where host names meet the DOS naming rules: the ANSI calls
// give names in code page 932, the programs' own.
std::string naming_bytes(std::string_view host_name) { return std::string(host_name); }
std::string host_spelling(std::string_view dos_bytes) { return std::string(dos_bytes); }

const view::HostNames host_names{naming_bytes, host_spelling, true, false};

[[nodiscard]] uint16_t dos_date_time(const FILETIME& written, uint16_t& time) {
    FILETIME local;
    WORD date = 0, dos_time = 0;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &dos_time)) return 0;
    time = dos_time;
    return date;
}

view::Listed listed(const WIN32_FIND_DATAA& found) {
    view::Listed entry;
    entry.host_name = found.cFileName;
    entry.system_alias = found.cAlternateFileName;
    entry.attribute = static_cast<uint8_t>(found.dwFileAttributes & 0x3F);
    entry.date = dos_date_time(found.ftLastWriteTime, entry.time);
    entry.size = found.nFileSizeHigh != 0 ? 0xFFFFFFFF : found.nFileSizeLow;
    return entry;
}

// Wildcards of the system's own: a name holding one cannot be looked up alone.
[[nodiscard]] bool has_system_wildcard(std::string_view name) {
    return name.find_first_of("*?<>\"") != std::string_view::npos;
}

class HostDirectory final : public view::DirectorySource {
public:
    std::string host_dir;  // the path it was last reached by

    bool list(std::vector<view::Listed>& entries, uint16_t& error) override {
        entries.clear();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((host_dir + '*').c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) return true;  // not even "." and "..": a root with nothing in it
            error = dos_code(code, Doing::searching);
            return false;
        }
        do {
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
            entries.push_back(listed(found));
        } while (FindNextFileA(search, &found));
        // A listing cut short by an error is no listing.
        DWORD code = GetLastError();
        FindClose(search);
        if (code == ERROR_NO_MORE_FILES) return true;
        error = dos_code(code, Doing::searching);
        return false;
    }

    bool report_changes(view::DirectoryTable& table, std::string_view missed) override {
        if (has_system_wildcard(missed)) return true;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((host_dir + host_spelling(missed)).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
        }
        FindClose(search);
        table.appeared({listed(found)});
        return true;
    }
};

struct Directory {
    HostDirectory source;
    view::DirectoryTable table{source, host_names};
};

// By full path, the drive letter in upper case: Windows itself takes "." and
// ".." by the letters of a path, so equal full paths are one directory.
std::map<std::string, std::unique_ptr<Directory>> directories;

[[nodiscard]] bool directory_key(const std::string& host_dir, std::string& key) {
    const char* path = host_dir.empty() ? "." : host_dir.c_str();
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    key.assign(full, n);
    if (key.size() > 3 && key.back() == '\\') key.pop_back();
    if (key.size() >= 2 && key[1] == ':' && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 0x20);
    return true;
}

class HostTables final : public view::Tables {
public:
    bool start_of(const view::DosPath& path, std::string& host_dir, uint16_t&) override {
        host_dir.assign(path.drive);
        if (path.absolute) host_dir += '\\';
        return true;
    }

    view::DirectoryTable* table_of(const std::string& host_dir) override {
        std::string key;
        if (!directory_key(host_dir, key)) return nullptr;
        std::unique_ptr<Directory>& d = directories[key];
        if (d == nullptr) d = std::make_unique<Directory>();
        d->source.host_dir = host_dir;
        return &d->table;
    }

    // Every directory is looked up in its table: the system would also find
    // a directory by its short name, which then keys another table.
    bool directory_named(const std::string&, std::string_view, std::string&) override { return false; }

    char separator() const override { return '\\'; }
};

HostTables tables;

}  // namespace

bool resolve_existing(const char* dos_path, view::Resolved& out, uint16_t& error) {
    return view::resolve(dos_path, view::Purpose::existing, tables, out, error);
}

bool resolve_new(const char* dos_path, view::Resolved& out, uint16_t& error) {
    return view::resolve(dos_path, view::Purpose::new_name, tables, out, error);
}

bool resolve_parent(const char* dos_path, std::string& host_dir, view::DirectoryTable*& table, std::string& last,
                    uint16_t& error) {
    return view::resolve_parent(dos_path, tables, host_dir, table, last, error);
}

// Only the files a DOS search shows: not directories, hidden or system files.
bool dos_word(const std::string& word, std::string& dos_path) {
    constexpr DWORD not_shown = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    DWORD attributes = GetFileAttributesA(word.c_str());
    if (word.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & not_shown)) return false;
    return view::dos_path_of(word, "\\/", true, tables, dos_path);
}

}  // namespace dos::win32
