#include "resolve.h"

#include "../dos.h"

namespace dos::view {

void Resolved::note_created() const {
    if (table != nullptr) table->created(component, host_name);
}

void Resolved::note_removed() const {
    if (table != nullptr) table->removed(host_name);
}

bool resolve_parent(std::string_view dos_path, Tables& tables, std::string& host_dir, std::string& last,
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

bool resolve(std::string_view dos_path, Purpose purpose, Tables& tables, Resolved& out, uint16_t& error) {
    out = Resolved{};
    if (!resolve_parent(dos_path, tables, out.host_dir, out.component, error)) return false;
    if (out.component.empty()) {
        error = purpose == Purpose::existing ? err_file_not_found : err_path_not_found;
        return false;
    }
    if (is_dot_component(out.component)) {
        out.host_name = out.component;
        out.exists = true;
        return true;
    }
    out.table = tables.table_of(out.host_dir);
    if (out.table == nullptr) {
        error = err_path_not_found;
        return false;
    }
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

}  // namespace dos::view
