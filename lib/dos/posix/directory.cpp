// Host directories read whole.
#include "directory.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

namespace dos::posix {

// The list is emptied first, so a failed open leaves it empty, while a read error part way leaves
// the entries gathered so far.
bool read_directory(const std::string& host_dir, std::vector<view::Listed>& entries, int& error) {
    entries.clear();
    DIR* dir = ::opendir(host_dir.empty() ? "." : host_dir.c_str());
    if (dir == nullptr) {
        error = errno;
        return false;
    }
    for (;;) {
        // readdir returns null at the end and on an error alike, and sets errno only for an error,
        // so it is zeroed before each call.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) break;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        view::Listed entry;
        entry.host_name = d->d_name;
        entry.type = d->d_type;
        entries.push_back(std::move(entry));
    }
    // Saved before closedir, which may change errno.
    error = errno;
    ::closedir(dir);
    return error == 0;
}

EntryKind kind_of(const std::string& host_dir, const view::Listed& entry) {
    if (entry.type == DT_REG) return EntryKind::file;
    if (entry.type == DT_DIR) return EntryKind::directory;
    // Only links and unreported types go on to the cost of a stat.
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return EntryKind::other;
    // A link counts as what it leads to; a broken one as nothing at all.
    struct stat st;
    // Plain joining works because host_dir is empty or ends with "/".
    if (::stat((host_dir + entry.host_name).c_str(), &st) != 0) return EntryKind::other;
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    return EntryKind::other;
}

}  // namespace dos::posix
