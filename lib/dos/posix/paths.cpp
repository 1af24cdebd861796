// DOS paths to host paths.
//
// "\" and "/" both separate components (never inside a double-byte
// character); a leading one starts at the root. This host has no drives, so a
// path with a drive prefix names nothing (code 3). "." and ".." are taken as
// they are; every other component is looked up in its directory: the host
// entry of exactly that name, else the one its name was resolved to before in
// this run, else the first (in byte order) whose name differs only in ASCII
// case, else the one whose DOS alias it is. Only the last two need the whole
// directory read.
//
// A file that is created, or renamed to, takes the host spelling of what this
// run has seen: an existing entry the name leads to is used itself; else a DOS
// name resolved earlier in the run gets that host name back; else a name whose
// stem is the stem of an entry resolved earlier in the same directory gets
// that entry's host stem with the extension as given; else the name is taken
// as given. So converting foo.txt in place goes through foo.tmp and foo.bak,
// never FOO.TMP or FOO.BAK, and ends as foo.txt again.
#include <errno.h>
#include <sys/stat.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "../../sjis.h"
#include "../dos.h"
#include "directory.h"
#include "host.h"
#include "names.h"

namespace dos::posix {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(const char* path) {
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

bool is_dot_component(std::string_view c) { return c == "." || c == ".."; }

bool has_tilde(std::string_view c) {
    for (size_t i = 0; i < c.size(); ++i) {
        if (is_sjis_lead(static_cast<uint8_t>(c[i]))) ++i;
        else if (c[i] == '~') return true;
    }
    return false;
}

// The part before the last ".", or all of it.
std::string_view stem_of(std::string_view name) { return name.substr(0, name.rfind('.')); }

// The components of a path, a lead byte and the byte after it staying together.
std::vector<std::string_view> split(const char* path, bool& absolute) {
    std::vector<std::string_view> parts;
    const char* p = path;
    absolute = is_separator(*p);
    if (absolute) ++p;
    const char* start = p;
    for (;; ++p) {
        if (*p == 0 || is_separator(*p)) {
            parts.emplace_back(start, static_cast<size_t>(p - start));
            if (*p == 0) break;
            start = p + 1;
        } else if (is_sjis_lead(static_cast<uint8_t>(*p)) && p[1] != 0) {
            ++p;
        }
    }
    return parts;
}

// The names resolved in this run, by directory (device and inode) and the
// upper-cased DOS name, or its stem, under which they were reached.
std::unordered_map<std::string, std::string> resolved_names;
std::unordered_map<std::string, std::string> resolved_stems;

// The key of a host directory, or false when it does not exist.
bool directory_key(const std::string& host_dir, std::string& key) {
    struct stat st;
    if (::stat(host_dir.empty() ? "." : host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    key = std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + '/';
    return true;
}

const std::string* remembered(const std::unordered_map<std::string, std::string>& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

void remember(const std::string& dir_key, std::string_view dos_name, const std::string& host_name) {
    std::string upper = dos_upper(dos_name);
    resolved_names[dir_key + upper] = host_name;
    resolved_stems[dir_key + std::string(stem_of(upper))] = std::string(stem_of(host_name));
}

bool entry_exists(const std::string& host_path) {
    struct stat st;
    return ::lstat(host_path.c_str(), &st) == 0;
}

enum class Lookup { found, missing, no_directory };

// The entry of a directory that a component names. `dir_key` is empty where
// names of earlier calls do not count (directories on the way).
Lookup find_entry(const std::string& host_dir, std::string_view component, const std::string& dir_key,
                  std::string& host_name) {
    if (component.find('/') != std::string_view::npos) return Lookup::missing;  // no host name holds one
    host_name = component;
    struct stat st;
    if (::lstat((host_dir + host_name).c_str(), &st) == 0) return Lookup::found;
    if (errno == ENOTDIR) return Lookup::no_directory;
    std::string upper = dos_upper(component);
    if (!dir_key.empty()) {
        const std::string* earlier = remembered(resolved_names, dir_key + upper);
        if (earlier != nullptr && entry_exists(host_dir + *earlier)) {
            host_name = *earlier;
            return Lookup::found;
        }
    }
    std::vector<DirectoryEntry> entries;
    int error = 0;
    if (!read_directory(host_dir, entries, error)) {
        return error == ENOENT || error == ENOTDIR ? Lookup::no_directory : Lookup::missing;
    }
    const std::string* best = nullptr;
    for (const DirectoryEntry& e : entries) {
        if ((best == nullptr || e.host_name < *best) && dos_upper(e.host_name) == upper) best = &e.host_name;
    }
    if (best == nullptr && has_tilde(upper)) {  // every alias has one
        give_dos_names(entries);
        for (const DirectoryEntry& e : entries) {
            if (e.dos_name == upper) best = &e.host_name;
        }
    }
    if (best == nullptr) return Lookup::missing;
    host_name = *best;
    return Lookup::found;
}

// The host spelling of a file to be made under a name that no entry has.
std::string spelling_of_new(std::string_view name, const std::string& dir_key) {
    std::string upper = dos_upper(name);
    if (const std::string* earlier = remembered(resolved_names, dir_key + upper)) return *earlier;
    size_t dot = name.rfind('.');
    if (const std::string* stem = remembered(resolved_stems, dir_key + std::string(stem_of(upper)))) {
        return dot == std::string_view::npos ? *stem : *stem + std::string(name.substr(dot));
    }
    return std::string(name);
}

enum class Purpose { existing, new_name };

bool resolve(const char* dos_path, Purpose purpose, std::string& host_path, uint16_t& error) {
    std::string host_dir, last;
    if (!resolve_parent(dos_path, host_dir, last, error)) return false;
    if (last.empty()) {
        error = purpose == Purpose::existing ? err_file_not_found : err_path_not_found;
        return false;
    }
    if (is_dot_component(last)) {
        host_path = host_dir + last;
        return true;
    }
    std::string dir_key, host_name;
    if (!directory_key(host_dir, dir_key)) {
        error = err_path_not_found;
        return false;
    }
    switch (find_entry(host_dir, last, dir_key, host_name)) {
    case Lookup::found: break;
    case Lookup::no_directory: error = err_path_not_found; return false;
    case Lookup::missing:
        if (purpose == Purpose::existing) {
            error = err_file_not_found;
            return false;
        }
        host_name = spelling_of_new(last, dir_key);
        break;
    }
    remember(dir_key, last, host_name);
    host_path = host_dir + host_name;
    return true;
}

}  // namespace

bool resolve_parent(const char* dos_path, std::string& host_dir, std::string& last, uint16_t& error) {
    if (has_drive(dos_path)) {
        error = err_path_not_found;
        return false;
    }
    bool absolute = false;
    std::vector<std::string_view> parts = split(dos_path, absolute);
    host_dir.assign(absolute ? 1 : 0, '/');
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string host_name;
        if (is_dot_component(parts[i])) {
            host_name = parts[i];
        } else if (parts[i].empty() || find_entry(host_dir, parts[i], {}, host_name) != Lookup::found) {
            error = err_path_not_found;
            return false;
        }
        host_dir += host_name;
        host_dir += '/';
    }
    last = parts.back();
    return true;
}

bool resolve_existing(const char* dos_path, std::string& host_path, uint16_t& error) {
    return resolve(dos_path, Purpose::existing, host_path, error);
}

bool resolve_new(const char* dos_path, std::string& host_path, uint16_t& error) {
    return resolve(dos_path, Purpose::new_name, host_path, error);
}

void forget_resolved_names() {
    resolved_names.clear();
    resolved_stems.clear();
}

}  // namespace dos::posix
