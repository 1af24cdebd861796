/*
 * Translates paths one component at a time through the directory tables, in both directions:
 * resolve and resolve_parent lead from a DOS path to a host directory and name, dos_path_of from a
 * host path to DOS names. Each walk grows host_dir step by step, and that string selects the table
 * for the next lookup. For a new name, resolve only picks a spelling; the entry is not in the
 * table until note_created reports it.
 */
#include "resolve.h"

#include "../dos.h"
#include "names.h"

namespace dos::view {

void Resolved::note_created() const {
    if (table != nullptr) table->created(component, host_name);
}

void Resolved::note_removed() const {
    if (table != nullptr) table->removed(host_name);
}

namespace {

// Appends to host_dir each component but the last, which goes to `last` unchecked and may be
// empty. back() needs at least one component in the split path.
bool walk_to_parent(std::string_view dos_path, Tables& tables, std::string& host_dir, std::string& last,
                    uint16_t& error) {
    DosPath path = split_dos_path(dos_path);
    if (!tables.start_of(path, host_dir, error)) return false;
    for (size_t i = 0; i + 1 < path.components.size(); ++i) {
        std::string_view c = path.components[i];
        std::string exact;
        if (is_dot_component(c)) {
            host_dir += c;
        } else if (!c.empty() && tables.directory_named(host_dir, c, exact)) {
            host_dir += exact;
        } else {
            // An empty component in the middle of the path gets no table and so fails as path not
            // found. Remember::no keeps directory names from shaping the spelling of later new
            // files.
            DirectoryTable* table = c.empty() ? nullptr : tables.table_of(host_dir);
            const std::string* host = table ? table->find(c, DirectoryTable::Remember::no) : nullptr;
            if (host == nullptr) {
                error = err_path_not_found;
                return false;
            }
            host_dir += *host;
        }
        host_dir += tables.separator();
    }
    last = path.components.back();
    return true;
}

}  // namespace

bool resolve_parent(std::string_view dos_path, Tables& tables, std::string& host_dir, DirectoryTable*& table,
                    std::string& last, uint16_t& error) {
    if (!walk_to_parent(dos_path, tables, host_dir, last, error)) return false;
    // The walk appends "." and ".." without asking the host, so this lookup is what shows that the
    // final directory exists.
    table = tables.table_of(host_dir);
    if (table != nullptr) return true;
    error = err_path_not_found;
    return false;
}

bool resolve(std::string_view dos_path, Purpose purpose, Tables& tables, Resolved& out, uint16_t& error) {
    out = Resolved{};
    if (!resolve_parent(dos_path, tables, out.host_dir, out.table, out.component, error)) return false;
    if (out.component.empty()) {
        error = purpose == Purpose::existing ? err_file_not_found : err_path_not_found;
        return false;
    }
    // With no table set, note_created and note_removed do nothing for these.
    if (is_dot_component(out.component)) {
        out.table = nullptr;
        out.host_name = out.component;
        out.exists = true;
        return true;
    }
    // A hit succeeds for Purpose::new_name too, so a caller about to create must look at `exists`.
    // Remembering the stem lets FOO.TXT, found as foo.txt, give a later FOO.tmp the host name
    // foo.tmp.
    if (const std::string* host = out.table->find(out.component, DirectoryTable::Remember::yes)) {
        out.host_name = *host;
        out.exists = true;
        return true;
    }
    if (purpose == Purpose::existing) {
        error = err_file_not_found;
        return false;
    }
    if (!out.table->spell_new(out.component, out.host_name)) {
        error = err_access_denied;
        return false;
    }
    return true;
}

bool dos_path_of(std::string_view host_path, std::string_view separators, bool drives, Tables& tables,
                 std::string& out) {
    auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    DosPath start;
    size_t at = 0;
    if (drives && host_path.size() >= 2 && host_path[1] == ':') {
        start.drive = host_path.substr(0, 2);
        at = 2;
    }
    if (at < host_path.size() && is_separator(host_path[at])) {
        start.absolute = true;
        ++at;
    }
    std::string host_dir;
    uint16_t error = 0;
    if (!tables.start_of(start, host_dir, error)) return false;
    out = std::string(host_path.substr(0, at));
    for (;;) {
        size_t end = at;
        while (end < host_path.size() && !is_separator(host_path[end])) ++end;
        std::string_view c = host_path.substr(at, end - at);
        // A doubled or trailing separator ends here: for "a/" the second pass starts at the end of
        // the path and finds nothing.
        if (c.empty()) return false;
        if (is_dot_component(c)) {
            out += c;
            host_dir += c;
        } else {
            DirectoryTable* table = tables.table_of(host_dir);
            if (table == nullptr) return false;
            // What the programs see of the component, and what it finds as a DOS name.
            const std::string named = table->naming_bytes_of(c);
            if (table->hides(c)) {  // reached by its exact name on the way, never as the last component
                out += named;
                host_dir += c;
            } else {
                // This comes before dos_name_of because find lists the directory on first use,
                // while dos_name_of only reads what the table already holds.
                const std::string* found = table->find(named, DirectoryTable::Remember::no);
                // The entry of that very host name is the one the path means,
                // where the DOS spelling would find another (a name in another
                // character set spelled like it, an entry named like its alias).
                std::string host(c);
                const std::string* dos_name = table->dos_name_of(host);
                if (dos_name == nullptr) {
                    if (found == nullptr) return false;
                    host = *found;
                    // Not null here, since find returns only present entries.
                    dos_name = table->dos_name_of(host);
                }
                // notes.txt stays as written when its DOS name is NOTES.TXT, but becomes
                // NOTES~1.TXT when that is its DOS name.
                out += dos_upper(named) == *dos_name ? named : *dos_name;
                host_dir += host;
            }
        }
        if (end == host_path.size()) return true;
        out += host_path[end];
        // The output keeps the separator as given, while host_dir takes the host's own, the form
        // the tables are asked with.
        host_dir += tables.separator();
        at = end + 1;
    }
}

}  // namespace dos::view
