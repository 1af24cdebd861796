// DOS paths to host paths on POSIX: one directory table per host directory
// (by device and inode) for the whole run, reached by the walk of
// view/resolve.h. This host has no drives, so a path with a drive prefix
// names nothing (code 3); "\" and "/" both separate components. Names
// beginning with "." are hidden: they have no DOS name, though a hidden
// directory on the way is reached by its exact name.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <utility>

#include "../dos.h"
#include "../view/names.h"
#include "charset.h"
#include "directory.h"
#include "host.h"
#include "notices.h"

namespace dos::posix {

namespace {

// The one place where host names meet the DOS naming rules: the programs
// work in code page 932; a UTF-8 system's names are seen in that code page
// where they have a form in it, and new names are spelled in UTF-8 where
// their bytes convert (see charset.h). Elsewhere the bytes are the same.
std::string naming_bytes(std::string_view host_name) { return cp932_from_host(host_name); }
std::string host_spelling(std::string_view dos_bytes) { return host_from_cp932(dos_bytes); }

const view::HostNames host_names{naming_bytes, host_spelling, false, true};

class HostDirectory final : public view::DirectorySource {
public:
    std::string host_dir;  // the path it was last reached by
    int watch_id = -1;
    bool watched = false;
    bool watch_tried = false;
    bool readable = true;

    bool list(std::vector<view::Listed>& entries, uint16_t& error) override {
        if (watched) change_notices.listing_started(watch_id);
        int host_error = 0;
        readable = read_directory(host_dir, entries, host_error);
        if (readable) return true;
        error = code_from_errno(host_error, false);
        return false;
    }

    // The directory is watched from its first miss on, and listed again
    // then: a run that never misses a name makes no watch, whose end would
    // cost it milliseconds at exit while the system retires the watch.
    bool report_changes(view::DirectoryTable& table, std::string_view missed) override {
        if (!readable) return look_for(table, missed);
        if (!watched) {
            if (!watch_tried) watched = change_notices.watch(host_dir, table, watch_id);
            watch_tried = true;
            return false;
        }
        change_notices.take_all();
        return change_notices.complete(watch_id);
    }

private:
    // A directory that may be searched but not read shows the entries named
    // exactly, as the system finds them.
    bool look_for(view::DirectoryTable& table, std::string_view missed) {
        view::Listed entry;
        entry.host_name = host_spelling(missed);
        struct stat st;
        if (::lstat((host_dir + entry.host_name).c_str(), &st) == 0) {
            entry.type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            table.appeared({entry});
        }
        return true;
    }
};

struct Directory {
    HostDirectory source;
    view::DirectoryTable table{source, host_names};
};

using DirectoryKey = std::pair<dev_t, ino_t>;
std::map<DirectoryKey, std::unique_ptr<Directory>> directories;

class HostTables final : public view::Tables {
public:
    bool start_of(const view::DosPath& path, std::string& host_dir, uint16_t& error) override {
        if (!path.drive.empty()) {
            error = err_path_not_found;
            return false;
        }
        host_dir.assign(path.absolute ? 1 : 0, '/');
        return true;
    }

    view::DirectoryTable* table_of(const std::string& host_dir) override {
        struct stat st;
        if (::stat(host_dir.empty() ? "." : host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
        std::unique_ptr<Directory>& d = directories[{st.st_dev, st.st_ino}];
        if (d == nullptr) d = std::make_unique<Directory>();
        d->source.host_dir = host_dir;
        return &d->table;
    }

    bool directory_named(const std::string& host_dir, std::string_view component, std::string& host_name) override {
        host_name = host_spelling(component);
        struct stat st;
        return ::stat((host_dir + host_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    char separator() const override { return '/'; }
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

std::string dos_word(const std::string& word) {
    struct stat st;
    std::string dos_path;
    if (!word.empty() && ::stat(word.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        view::dos_path_of(word, "/", false, tables, dos_path)) {
        return dos_path;
    }
    return cp932_from_host(word);
}

unsigned listings_made() {
    unsigned n = 0;
    for (const auto& [key, d] : directories) n += d->table.listings();
    return n;
}

void forget_directory_tables(bool notices) {
    change_notices.reset(notices);
    directories.clear();
}

}  // namespace dos::posix
