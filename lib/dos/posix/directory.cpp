// Host directories read whole, with the DOS names of their entries.
#include "directory.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "names.h"

namespace dos::posix {

bool read_directory(const std::string& host_dir, std::vector<DirectoryEntry>& entries, int& error) {
    entries.clear();
    DIR* dir = ::opendir(host_dir.empty() ? "." : host_dir.c_str());
    if (dir == nullptr) {
        error = errno;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) break;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        entries.push_back({d->d_name, {}, d->d_type});
    }
    error = errno;
    ::closedir(dir);
    return error == 0;
}

void give_dos_names(std::vector<DirectoryEntry>& entries) {
    std::vector<DirectoryEntry*> visible;
    visible.reserve(entries.size());
    for (DirectoryEntry& e : entries) {
        if (!is_hidden_name(e.host_name)) visible.push_back(&e);
    }
    std::sort(visible.begin(), visible.end(),
              [](const DirectoryEntry* a, const DirectoryEntry* b) { return a->host_name < b->host_name; });
    std::vector<std::string_view> host_names;
    host_names.reserve(visible.size());
    for (const DirectoryEntry* e : visible) host_names.push_back(e->host_name);
    std::vector<std::string> names = assign_dos_names(host_names);
    for (size_t i = 0; i < names.size(); ++i) visible[i]->dos_name = std::move(names[i]);
}

EntryKind kind_of(const std::string& host_dir, const DirectoryEntry& entry) {
    if (entry.type == DT_REG) return EntryKind::file;
    if (entry.type == DT_DIR) return EntryKind::directory;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return EntryKind::other;
    // A link counts as what it leads to; a broken one as nothing at all.
    struct stat st;
    if (::stat((host_dir + entry.host_name).c_str(), &st) != 0) return EntryKind::other;
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    return EntryKind::other;
}

}  // namespace dos::posix
