// The directory table: the pairs of host and DOS names, its listings and
// lookups, the program's own changes, and how new names the program makes
// are spelled. How new entries get their DOS names is in table_naming.cpp.
#include "table_parts.h"

namespace dos::layer {

using namespace table_parts;

namespace {

// A DOS name as the component gives it: upper-cased, when that is a valid
// short name.
bool as_dos_name(Bytes component, ShortName& out) {
    return upper_short(component, out) && is_valid_short_name(out.bytes());
}

// Where a host tells the table of changes.
host::Changes changes_of(Table* table) {
    return {table, [](void* t, const host::Listed& l) { static_cast<Table*>(t)->appeared(l); },
            [](void* t, Bytes name) { static_cast<Table*>(t)->vanished(name); }};
}

}  // namespace

Bytes ByHost::key(uint32_t e) const { return (*t)[e].host_name(); }
Bytes ByFoldedHost::key(uint32_t e) const { return (*t)[e].host_name(); }
Bytes ByDos::key(uint32_t e) const { return (*t)[e].dos_name(); }
Bytes ByStem::key(uint32_t e) const { return t->naming_stem(e); }
Bytes ByDosStem::key(uint32_t e) const { return t->dos_stem(e); }
Bytes ByAliasStem::key(uint32_t c) const { return t->alias_stem(c); }

uint32_t FoldedKeys::hash(Bytes key) {
    Name folded;
    return hash_of(upper_bytes(key, folded));
}

bool FoldedKeys::same(Bytes a, Bytes b) { return same_dos_name(a.data, a.size, b.data, b.size); }

void Table::start(uint32_t number, const host::Identity& identity) {
    number_ = number;
    identity_ = identity;
}

bool Table::hides(Bytes name) const {
    if (name.empty() || name == Bytes{".", 1} || name == Bytes{"..", 2}) return true;
    return host::naming().dot_names_hidden && name.data[0] == '.';
}

bool Table::present(uint32_t e) const { return e != none && (entries_[e].flags & present_flag) != 0; }

uint32_t Table::present_entry(Bytes host_name) const {
    uint32_t e = by_host_.find(ByHost{this}, host_name);
    if (present(e)) return e;
    if (!host::naming().ignore_case) return none;
    e = by_folded_host_.find(ByFoldedHost{this}, host_name);
    return present(e) ? e : none;
}

// ---- listings

void Table::list(const char* host_dir) {
    uint16_t error = 0;
    (void)relist(host_dir, error);
}

uint32_t Table::add_entry(Bytes host_name) {
    const uint32_t e = entries_.add();
    Entry& entry = entries_[e];
    Name naming;
    naming.size = host::naming_bytes(host_name, naming.data, name_limit);
    const bool differs = naming.size != 0 && naming.bytes() != host_name;
    char* kept = static_cast<char*>(allocate_for_run(host_name.size + (differs ? naming.size : 0)));
    memcpy(kept, host_name.data, host_name.size);
    if (differs) memcpy(kept + host_name.size, naming.data, naming.size);
    entry.host = kept;
    entry.host_size = static_cast<uint16_t>(host_name.size);
    entry.naming_size = static_cast<uint16_t>(differs ? naming.size : 0);
    entry.stem_next = none;
    by_host_.put(ByHost{this}, e);
    if (host::naming().ignore_case) {
        const uint32_t first = by_folded_host_.find(ByFoldedHost{this}, host_name);
        if (first == none) {
            by_folded_host_.put(ByFoldedHost{this}, e);  // the first spelling answers for its other cases
        } else {
            entries_[first].flags |= twin_flag;
            entry.flags |= twin_flag;
        }
    }
    const uint32_t head = by_stem_.find(ByStem{this}, naming_stem(e));
    if (head == none) {
        by_stem_.put(ByStem{this}, e);
    } else {
        entry.stem_next = entries_[head].stem_next;
        entries_[head].stem_next = e;
    }
    return e;
}

void Table::take_listed(void* table, const host::Listed& listed) {
    auto& t = *static_cast<Table*>(table);
    if (t.hides(listed.name) || listed.name.size > name_limit) return;
    uint32_t e = t.by_host_.find(ByHost{&t}, listed.name);
    if (e == none) {
        e = t.add_entry(listed.name);
        t.fresh_.push(t.fresh_entry(e, listed.system_alias));
    }
    Entry& entry = t.entries_[e];
    entry.flags |= present_flag;
    entry.seen = t.listing_number_;
    entry.kind = listed.kind;
    entry.attribute = listed.attribute;
}

Fresh Table::fresh_entry(uint32_t e, Bytes system_alias) {
    if (system_alias.empty()) return {e, none};
    aliases_.push(keep(system_alias));
    return {e, aliases_.size - 1};
}

bool Table::relist(const char* host_dir, uint16_t& error) {
    ++listings_;
    ++listing_number_;
    listed_ = true;
    fresh_.clear();
    const Result r = host::list_directory(number_, host_dir, take_listed, this);
    if (r.ok) {
        for (uint32_t e = 0; e < entries_.size; ++e) {
            if (entries_[e].seen != listing_number_) entries_[e].flags &= static_cast<uint8_t>(~present_flag);
        }
    }
    assign(fresh_);
    fresh_.clear();
    aliases_.clear();
    if (!r.ok) error = r.value;
    return r.ok;
}

// An entry the host reports between listings: named with the others of the
// same report, once it is complete (see settle).
void Table::appeared(const host::Listed& listed) {
    if (hides(listed.name) || listed.name.size > name_limit) return;
    uint32_t e = by_host_.find(ByHost{this}, listed.name);
    if (e == none) {
        e = add_entry(listed.name);
        entries_[e].attribute = listed.attribute;
        entries_[e].seen = listing_number_;
        fresh_.push(fresh_entry(e, listed.system_alias));
    }
    entries_[e].flags |= present_flag;
    entries_[e].kind = listed.kind;
}

bool Table::take_reported_changes(const char* host_dir, Bytes missed) {
    fresh_.clear();
    const bool complete = host::report_changes(number_, host_dir, missed, changes_of(this));
    assign(fresh_);
    fresh_.clear();
    aliases_.clear();
    return complete;
}

void Table::vanished(Bytes host_name) {
    const uint32_t e = by_host_.find(ByHost{this}, host_name);
    if (e != none) entries_[e].flags &= static_cast<uint8_t>(~present_flag);
}

// ---- lookups

uint32_t Table::look_up(Bytes component) const {
    if (hides(component)) return none;
    ShortName dos;
    if (as_dos_name(component, dos)) {
        const uint32_t e = by_dos_.find(ByDos{this}, dos.bytes());
        return present(e) ? e : none;
    }
    // No entry has this for its DOS name: a long name reaches its own entry.
    Name spelled;
    spelled.size = host::host_spelling(component, spelled.data, name_limit);
    return spelled.size == 0 ? none : present_entry(spelled.bytes());
}

uint32_t Table::find(const char* host_dir, Bytes component, bool remember) {
    const bool just_listed = !listed_;
    if (just_listed) list(host_dir);
    uint32_t e = look_up(component);
    // A name the listing just read does not have is not there: no second
    // listing (and no watch started) for it.
    if (e == none && !just_listed && !hides(component)) {
        Name spelled;
        spelled.size = host::host_spelling(component, spelled.data, name_limit);
        if (!take_reported_changes(host_dir, spelled.bytes())) list(host_dir);
        e = look_up(component);
    }
    if (e != none && remember) found_.put(ByDosStem{this}, e);
    return e;
}

uint32_t Table::find_host(const char* host_dir, Bytes host_name) {
    const bool just_listed = !listed_;
    if (just_listed) list(host_dir);
    uint32_t e = present_entry(host_name);
    if (e == none && !just_listed && !hides(host_name)) {
        if (!take_reported_changes(host_dir, host_name)) list(host_dir);
        e = present_entry(host_name);
    }
    return e;
}

bool Table::spell_new(Bytes component, Name& host_name) const {
    host_name.clear();
    ShortName dos;
    const bool dos_form = as_dos_name(component, dos);
    if (dos_form) {
        // The host name of a DOS name given earlier in the run comes back.
        const uint32_t given = by_dos_.find(ByDos{this}, dos.bytes());
        if (given != none) {
            host_name.append(entries_[given].host_name());
            return !present(given) && (entries_[given].flags & retired_flag) == 0 &&
                   present_entry(host_name.bytes()) == none;
        }
        const uint32_t found = found_.find(ByDosStem{this}, stem_of(dos.bytes()));
        if (found != none) {
            Name rest;
            rest.size = host::host_spelling(component.from(stem_of(component).size), rest.data, name_limit);
            host_name.append(stem_of(entries_[found].host_name()));
            host_name.append(rest.bytes());
            if (!host_name.overflowed && present_entry(host_name.bytes()) == none) return true;
            host_name.clear();
        }
    }
    host_name.size = host::host_spelling(component, host_name.data, name_limit);
    host_name.data[host_name.size] = 0;
    return host_name.size != 0 && present_entry(host_name.bytes()) == none;
}

// Where the host finds names in any case, a directory that holds names
// alike but for case (a case-sensitive one seen from Windows, as under Wine)
// has the system take one of them for the other: it would find the twin
// taken when the rewrite renames its temporary file to the input's name.
bool Table::has_twin(uint32_t e) const {
    if (!(entries_[e].flags & twin_flag)) return false;
    for (uint32_t c = 0; c < entries_.size; ++c) {
        if (c != e && present(c) && FoldedKeys::same(entries_[c].host_name(), entries_[e].host_name())) return true;
    }
    return false;
}

bool Table::derived_is_own(uint32_t input, Bytes derived) {
    ShortName dos;
    if (has_twin(input)) return false;
    if (!as_dos_name(derived, dos)) return true;  // not a name this view gives out
    Name own;
    Name rest;
    rest.size = host::host_spelling(derived.from(stem_of(derived).size), rest.data, name_limit);
    own.append(stem_of(entries_[input].host_name()));
    own.append(rest.bytes());
    if (own.overflowed) return false;
    const uint32_t named = by_dos_.find(ByDos{this}, dos.bytes());
    if (named != none && has_twin(named)) return false;
    if (named != none) {
        // The input's own stem as it is; the extension in any case (a
        // backup DOS made, README.BAK of README.TXT, is the input's too).
        const Bytes host = entries_[named].host_name();
        const Bytes extension = extension_of(host), own_extension = extension_of(own.bytes());
        return same_host_name(stem_of(host), stem_of(own.bytes())) &&
               FoldedKeys::same(extension, own_extension);
    }
    if (present_entry(own.bytes()) != none) return false;  // that file has another DOS name
    // A file of that host name gets, in the next run, its own name where that
    // is in DOS form, else its owner's DOS stem.
    Name naming;
    naming.size = host::naming_bytes(own.bytes(), naming.data, name_limit);
    if (is_valid_short_name(naming.bytes())) {
        if (naming.bytes() != dos.bytes()) return false;
    } else {
        const uint32_t owner = owner_of(own.bytes(), stem_of(naming.bytes()));
        if (owner == none) return false;
        Name extension;
        ShortName next_run;
        if (!joined_name(dos_stem(owner), upper_bytes(extension_of(naming.bytes()), extension), next_run) ||
            next_run.bytes() != dos.bytes()) {
            return false;
        }
    }
    reserve(own.bytes(), dos);
    return true;
}

// The DOS name of a file the program is about to make, kept for the host
// name it will have: a file another program makes meanwhile gets a name of
// its own, so that the program's delete or rename of that name (a stale
// temporary file, an old backup) never reaches it. Not where an entry of
// that host name is known, which keeps what it had.
void Table::reserve(Bytes host_name, const ShortName& dos) {
    if (by_host_.find(ByHost{this}, host_name) != none) return;
    if (host::naming().ignore_case && by_folded_host_.find(ByFoldedHost{this}, host_name) != none) return;
    const uint32_t e = add_entry(host_name);
    entries_[e].kind = host::Kind::file;
    pair(e, dos);
}

// ---- the program's own changes

void Table::pair(uint32_t e, const ShortName& dos_name, uint32_t alias_number) {
    Entry& entry = entries_[e];
    entry.dos = dos_name;
    entry.alias_number = alias_number;
    entry.flags |= named_flag;
    by_dos_.put(ByDos{this}, e);
}

// The host name goes to a new entry; the old DOS name reaches nothing now.
void Table::retire(uint32_t e) {
    by_host_.remove(ByHost{this}, e);
    if (host::naming().ignore_case) by_folded_host_.remove(ByFoldedHost{this}, e);
    entries_[e].flags = static_cast<uint8_t>((entries_[e].flags | retired_flag) & ~present_flag);
}

void Table::created(Bytes component, Bytes host_name) {
    if (hides(host_name) || host_name.size > name_limit) return;
    ShortName dos;
    const bool dos_form = as_dos_name(component, dos);
    const uint32_t known = by_host_.find(ByHost{this}, host_name);
    if (known != none) {
        // The same host name back: under its old DOS name, unless the
        // program named it by another.
        if (!dos_form || entries_[known].dos_name() == dos.bytes() || present(known)) {
            entries_[known].flags |= present_flag;
            return;
        }
        retire(known);
    } else if (host::naming().ignore_case) {
        // The same host name in another case: under its old DOS name (see
        // name_as_before), unless the program named it by another.
        const uint32_t other = by_folded_host_.find(ByFoldedHost{this}, host_name);
        if (other != none && !present(other) && dos_form && entries_[other].dos_name() != dos.bytes()) retire(other);
    }
    const uint32_t e = add_entry(host_name);
    entries_[e].flags |= present_flag;
    entries_[e].kind = host::Kind::file;
    entries_[e].seen = listing_number_;
    if (dos_form && is_free(dos.bytes())) {
        pair(e, dos);
        return;
    }
    // A name that is no DOS name (a long name given as it is) gets one by the rules.
    Growing<Fresh> fresh;
    fresh.push({e, none});
    assign(fresh);
    fresh.free();
}

void Table::removed(uint32_t e) {
    if (e != none) entries_[e].flags &= static_cast<uint8_t>(~present_flag);
}

}  // namespace dos::layer
