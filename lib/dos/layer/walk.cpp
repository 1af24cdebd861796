#include "walk.h"

#include "../../sjis.h"
#include "pool.h"

namespace dos::layer {

namespace {

// ---- the tables, one per host directory

struct ByIdentity {
    Table* const* tables;
    Bytes key(uint32_t t) const { return {reinterpret_cast<const char*>(&tables[t]->identity()), identity_key}; }
    static constexpr uint32_t identity_key = sizeof(uint64_t) * 3;  // volume and file, not the rest
};

Growing<Table*> tables;
Index<ByIdentity> by_identity;

host::Identity key_of(const host::Identity& identity) {
    host::Identity key;
    memset(&key, 0, sizeof key);
    key.volume = identity.volume;
    key.file[0] = identity.file[0];
    key.file[1] = identity.file[1];
    return key;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_dot_component(Bytes c) { return c == Bytes{".", 1} || c == Bytes{"..", 2}; }

// A DOS path's parts: the drive, the root, and the components one by one.
struct DosPath {
    Bytes drive;
    bool absolute = false;
    Bytes rest;  // the components

    explicit DosPath(Bytes path) {
        uint32_t i = 0;
        if (path.size >= 2 && is_letter(path.data[0]) && path.data[1] == ':') {
            drive = path.first(2);
            i = 2;
        }
        if (i < path.size && is_separator(path.data[i])) {
            absolute = true;
            ++i;
        }
        rest = path.from(i);
    }

    // The component at `at` (its end where the next begins, after the
    // separator); false after the last.
    static uint32_t component_end(Bytes rest, uint32_t at) {
        uint32_t i = at;
        while (i < rest.size && !is_separator(rest.data[i])) i += is_sjis_lead(rest[i]) && i + 1 < rest.size ? 2 : 1;
        return i;
    }
};

void append_separator(HostPath& path) { path.append(host::naming().separator); }

// The host path a DOS path's drive and root start from ("" for the current
// directory): "X:" alone is that drive's current directory, "X:\" its root;
// on a host without drives a path with one names nothing.
bool start(Bytes drive, bool absolute, HostPath& out, uint16_t& error) {
    out.clear();
    if (!drive.empty() && !host::naming().drives) {
        error = err_path_not_found;
        return false;
    }
    out.append(drive);
    if (absolute) append_separator(out);
    return true;
}

}  // namespace

Table* table_of(const char* host_dir) {
    host::Identity identity;
    if (!host::directory_identity(host_dir, identity)) return nullptr;
    const host::Identity key = key_of(identity);
    const Bytes wanted{reinterpret_cast<const char*>(&key), ByIdentity::identity_key};
    const uint32_t known = by_identity.find(ByIdentity{tables.items}, wanted);
    if (known != none) return tables[known];
    auto* table = new (allocate(sizeof(Table)), in_pool) Table();
    table->start(tables.size, key);
    tables.push(table);
    by_identity.put(ByIdentity{tables.items}, tables.size - 1);
    return table;
}

void forget_tables() {
    // The tables' memory goes with the rest of the pool (release_all).
    tables = Growing<Table*>{};
    by_identity = Index<ByIdentity>{};
}

unsigned listings_made() {
    unsigned n = 0;
    for (uint32_t i = 0; i < tables.size; ++i) n += tables[i]->listings();
    return n;
}

void Place::directory(HostPath& out) const {
    out.clear();
    out.append(path.bytes().first(name_at));
}

void Place::note_created() const {
    if (table != nullptr) table->created(component, host_name());
}

void Place::note_removed() const {
    if (table != nullptr) table->removed(entry);
}

bool resolve_parent(Bytes dos_path, HostPath& host_dir, Table*& table, Bytes& last, uint16_t& error) {
    const DosPath path(dos_path);
    if (!start(path.drive, path.absolute, host_dir, error)) return false;
    uint32_t at = 0;
    for (;;) {
        const uint32_t end = DosPath::component_end(path.rest, at);
        const Bytes c = path.rest.first(end).from(at);
        if (end == path.rest.size) {
            last = c;
            break;
        }
        if (c.empty()) {
            error = err_path_not_found;
            return false;
        }
        Table* on_the_way = is_dot_component(c) ? nullptr : table_of(host_dir.c_str());
        if (is_dot_component(c)) {
            host_dir.append(c);
        } else if (on_the_way != nullptr && on_the_way->hides(c)) {
            Name spelled;  // no DOS name: reached by its very name
            spelled.size = host::host_spelling(c, spelled.data, name_limit);
            host_dir.append(spelled.bytes());
        } else {
            const uint32_t e = on_the_way ? on_the_way->find(host_dir.c_str(), c, false) : none;
            if (e == none) {
                error = err_path_not_found;
                return false;
            }
            host_dir.append((*on_the_way)[e].host_name());
        }
        append_separator(host_dir);
        at = end + 1;
    }
    if (host_dir.overflowed) {
        error = err_path_not_found;
        return false;
    }
    table = table_of(host_dir.c_str());
    if (table != nullptr) return true;
    error = err_path_not_found;
    return false;
}

bool resolve(Bytes dos_path, Purpose purpose, Place& out, uint16_t& error) {
    out.table = nullptr;
    out.entry = none;
    out.exists = false;
    if (!resolve_parent(dos_path, out.path, out.table, out.component, error)) return false;
    out.name_at = out.path.size;
    if (out.component.empty()) {
        error = purpose == Purpose::existing ? err_file_not_found : err_path_not_found;
        return false;
    }
    if (is_dot_component(out.component)) {
        out.table = nullptr;
        out.path.append(out.component);
        out.exists = true;
        return true;
    }
    const uint32_t e = out.table->find(out.path.c_str(), out.component, true);  // the path is the directory yet
    if (e != none) {
        out.path.append((*out.table)[e].host_name());
        out.entry = e;
        out.exists = true;
        return !out.path.overflowed || ((error = err_path_not_found), false);
    }
    if (purpose == Purpose::existing) {
        error = err_file_not_found;
        return false;
    }
    Name spelled;
    if (!out.table->spell_new(out.component, spelled)) {
        error = err_access_denied;
        return false;
    }
    out.path.append(spelled.bytes());
    if (out.path.overflowed) {
        error = err_path_not_found;
        return false;
    }
    return true;
}

namespace {

// What the programs see of host text (see host::naming_bytes).
void append_naming(Bytes host_text, HostPath& out) {
    Name seen;
    seen.size = host::naming_bytes(host_text, seen.data, name_limit);
    out.append(seen.size != 0 || host_text.empty() ? seen.bytes() : host_text);
}

constexpr uint8_t attr_hidden = 0x02;
constexpr uint8_t attr_system = 0x04;

bool is_host_separator(char c) { return c == '/' || c == host::naming().separator; }

// Where a word's component ends: at a "/", or at the host's own separator
// where that is no second byte of a double-byte character (the "\" of 表 on
// a host whose names are code page 932 and whose separator is "\").
uint32_t word_component_end(Bytes word, uint32_t at) {
    const bool trails_hold_separator = is_sjis_trail(static_cast<uint8_t>(host::naming().separator));
    uint32_t i = at;
    while (i < word.size && !is_host_separator(word.data[i])) {
        const bool pair = trails_hold_separator && is_sjis_lead(word[i]) && i + 1 < word.size && is_sjis_trail(word[i + 1]);
        i += pair ? 2 : 1;
    }
    return i;
}

}  // namespace

void dos_path_of_word(Bytes word, HostPath& out) {
    out.clear();
    uint32_t at = 0;
    Bytes drive;
    if (host::naming().drives && word.size >= 2 && word.data[1] == ':') {
        drive = word.first(2);
        at = 2;
    }
    const bool absolute = at < word.size && is_host_separator(word.data[at]);
    if (absolute) ++at;
    HostPath host_dir;
    uint16_t error = 0;
    if (!start(drive, absolute, host_dir, error)) {
        append_naming(word, out);
        return;
    }
    out.append(word.first(at));
    for (;;) {
        const uint32_t end = word_component_end(word, at);
        const Bytes c = word.first(end).from(at);
        const bool last = end == word.size;
        Table* table = c.empty() || is_dot_component(c) ? nullptr : table_of(host_dir.c_str());
        uint32_t e = table != nullptr && !table->hides(c) ? table->find_host(host_dir.c_str(), c) : none;
        // A hidden or system entry, which the programs' searches leave out,
        // is not named by a DOS name either: the word stays as it was typed.
        if (e != none && last && ((*table)[e].attribute & (attr_hidden | attr_system))) e = none;
        if (is_dot_component(c)) {
            out.append(c);
            host_dir.append(c);
        } else if (e != none) {
            Name seen, upper;
            seen.size = host::naming_bytes(c, seen.data, name_limit);
            upper = seen;
            upper_case_name(upper.data, upper.data, upper.size);
            const Bytes dos = (*table)[e].dos_name();
            out.append(seen.size != 0 && upper.bytes() == dos ? seen.bytes() : dos);
            host_dir.append((*table)[e].host_name());
        } else if (table != nullptr && table->hides(c) && !last) {
            append_naming(c, out);  // a hidden directory on the way, by its very name
            host_dir.append(c);
        } else {
            append_naming(word.from(at), out);  // nothing more of it exists: as the programs see it
            return;
        }
        if (last) return;
        out.append(word.data[end]);
        append_separator(host_dir);
        at = end + 1;
    }
}

}  // namespace dos::layer
