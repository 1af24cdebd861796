// The directory table: the pairs of host and DOS names, how new entries get
// their DOS names, and how new names the program makes are spelled.
#include "table.h"

#include "../../sjis.h"

namespace dos::layer {

namespace {

constexpr uint8_t present_flag = 1;
constexpr uint8_t named_flag = 2;
constexpr uint8_t collided_flag = 4;  // its stem's names all have aliases
constexpr uint8_t retired_flag = 8;   // its host name went to a new entry; its DOS name stays reserved
constexpr uint8_t grouped_flag = 16;  // taken into a stem group of the names being given
constexpr uint8_t twin_flag = 32;     // another entry's host name is alike but for case (see has_twin)

Bytes upper_bytes(Bytes name, Name& out) {
    out.clear();
    out.append(name);
    upper_case_name(out.data, out.data, out.size);
    return out.bytes();
}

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

bool same_host_name(Bytes a, Bytes b) {
    return host::naming().ignore_case ? FoldedKeys::same(a, b) : a == b;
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

// ---- how new entries get their DOS names

// Names in DOS form first, in byte order of the host names; then the other
// names stem by stem; last the backups and temporary files of other entries.
void Table::assign(Growing<Fresh>& fresh) {
    if (fresh.size == 0) return;
    sort_items(fresh.items, fresh.size, [&](const Fresh& a, const Fresh& b) {
        return less(entries_[a.entry].host_name(), entries_[b.entry].host_name());
    });
    for (uint32_t i = 0; i < fresh.size; ++i) {
        const uint32_t e = fresh[i].entry;
        entries_[e].fresh_at = i;
        if (name_as_before(e)) continue;
        ShortName as_is;
        const Bytes naming = entries_[e].naming_name();
        if (is_valid_short_name(naming) && (as_is.set(naming), is_free(as_is.bytes()))) pair(e, as_is);
    }
    name_groups(fresh, false);
    for (uint32_t i = 0; i < fresh.size; ++i) {
        const uint32_t e = fresh[i].entry;
        if (!(entries_[e].flags & named_flag) && is_derived_extension(entries_[e].host_name())) (void)name_as_derived(e);
    }
    name_groups(fresh, true);
}

// Where the host finds names in any case, a new spelling of a host name
// whose entry vanished is that file back, renamed in case only: it takes
// over the old entry's DOS name (and its place among the names found), and
// the old entry keeps none. Not beside a present twin, which the host could
// take for it.
bool Table::name_as_before(uint32_t e) {
    if (!host::naming().ignore_case || has_twin(e)) return false;
    const uint32_t was = by_folded_host_.find(ByFoldedHost{this}, entries_[e].host_name());
    if (was == none || was == e || present(was) || !(entries_[was].flags & named_flag)) return false;
    const ShortName dos = entries_[was].dos;
    const bool found = found_.find(ByDosStem{this}, stem_of(dos.bytes())) == was;
    by_dos_.remove(ByDos{this}, was);
    pair(e, dos, entries_[was].alias_number);
    if (found) found_.put(ByDosStem{this}, e);  // in the old entry's place: the key is the same
    retire(was);
    entries_[was].dos.size = 0;  // still flagged named, so that no stem group takes it in
    entries_[was].alias_number = 0;
    by_folded_host_.put(ByFoldedHost{this}, e);
    return true;
}

// The names of each stem together, the backups and temporary files apart
// (`derived`): first every stem's upper-cased names, then, stem by stem,
// the system's short names or aliases for the rest.
void Table::name_groups(Growing<Fresh>& fresh, bool derived) {
    Growing<uint32_t> group;
    Growing<uint32_t> unfinished;  // the first name of each stem with names left
    for (uint32_t i = 0; i < fresh.size; ++i) {
        const Entry& entry = entries_[fresh[i].entry];
        if ((entry.flags & (grouped_flag | named_flag)) || is_derived_extension(entry.host_name()) != derived) continue;
        gather_group(fresh, i, group);
        if (!name_upper_cased(fresh, group)) unfinished.push(group[0]);
    }
    clear_grouped(fresh);
    for (uint32_t i = 0; i < unfinished.size; ++i) {
        gather_group(fresh, unfinished[i], group);  // its names still without one
        if (!name_by_system_aliases(fresh, group)) name_by_aliases(fresh, group);
    }
    clear_grouped(fresh);
    group.free();
    unfinished.free();
}

void Table::clear_grouped(Growing<Fresh>& fresh) {
    for (uint32_t i = 0; i < fresh.size; ++i) entries_[fresh[i].entry].flags &= static_cast<uint8_t>(~grouped_flag);
}

// The unnamed names that share the naming stem of the one at `first`, and
// are backups or not as it is (positions in `fresh`, in byte order of their
// host names).
void Table::gather_group(Growing<Fresh>& fresh, uint32_t first, Growing<uint32_t>& group) {
    group.clear();
    const bool derived = is_derived_extension(entries_[fresh[first].entry].host_name());
    for (uint32_t c = by_stem_.find(ByStem{this}, naming_stem(fresh[first].entry)); c != none;
         c = entries_[c].stem_next) {
        Entry& entry = entries_[c];
        // Only the fresh entries are still unnamed.
        if ((entry.flags & (grouped_flag | named_flag)) || is_derived_extension(entry.host_name()) != derived) continue;
        entry.flags |= grouped_flag;
        group.push(entry.fresh_at);
    }
    sort_items(group.items, group.size, [](uint32_t a, uint32_t b) { return a < b; });  // `fresh` is in that order
}

bool Table::stem_collided(uint32_t e) const {
    for (uint32_t c = by_stem_.find(ByStem{this}, naming_stem(e)); c != none; c = entries_[c].stem_next) {
        if (entries_[c].flags & collided_flag) return true;
    }
    return false;
}

// When one name of the stem cannot have its upper-cased form because another
// entry holds it (foo.txt beside FOO.TXT), none of them takes its
// upper-cased form, then or later in the run, and they all get aliases of
// one number. So the backup foo.bak of foo.txt is known by the backup name
// of foo.txt's DOS name, and not by that of FOO.TXT. True when every name of
// the group got its name.
bool Table::name_upper_cased(Growing<Fresh>& fresh, Growing<uint32_t>& group) {
    bool collides = stem_collided(fresh[group[0]].entry);
    for (uint32_t i = 0; i < group.size && !collides; ++i) {
        ShortName u;
        if (!upper_short(entries_[fresh[group[i]].entry].naming_name(), u) || !is_valid_short_name(u.bytes())) continue;
        if (!is_free(u.bytes())) collides = true;
        for (uint32_t j = 0; j < i && !collides; ++j) {
            ShortName v;
            if (upper_short(entries_[fresh[group[j]].entry].naming_name(), v) && v.bytes() == u.bytes()) collides = true;
        }
    }
    if (collides) {
        for (uint32_t i = 0; i < group.size; ++i) entries_[fresh[group[i]].entry].flags |= collided_flag;
        return false;
    }
    bool all = true;
    for (uint32_t i = 0; i < group.size; ++i) {
        ShortName u;
        const uint32_t e = fresh[group[i]].entry;
        if (upper_short(entries_[e].naming_name(), u) && is_valid_short_name(u.bytes())) {
            pair(e, u);
        } else {
            all = false;
        }
    }
    return all;
}

// The host system's short names, when every name of the stem has one, free,
// and they share one short stem (as NOTES~1.TXT and NOTES~1.BAK do, and
// Wine's hashed names of one stem do not).
bool Table::name_by_system_aliases(Growing<Fresh>& fresh, Growing<uint32_t>& group) {
    if (group.size == 0) return true;
    for (uint32_t i = 0; i < group.size; ++i) {
        ShortName a;
        if (!upper_short(system_alias(fresh[group[i]]), a) || !is_valid_short_name(a.bytes()) || !is_free(a.bytes()))
            return false;
        ShortName first;
        (void)upper_short(system_alias(fresh[group[0]]), first);
        if (stem_of(a.bytes()) != stem_of(first.bytes())) return false;
        for (uint32_t j = 0; j < i; ++j) {
            ShortName b;
            (void)upper_short(system_alias(fresh[group[j]]), b);
            if (b.bytes() == a.bytes()) return false;
        }
    }
    for (uint32_t i = 0; i < group.size; ++i) {
        ShortName a;
        (void)upper_short(system_alias(fresh[group[i]]), a);
        pair(fresh[group[i]].entry, a);
    }
    return true;
}

// The names of one stem (report.txt, report.bak) take one number. Names
// whose aliases would be alike (notes.text and notes.texture; two host
// spellings of one name) cannot share a number: the second of them goes
// with the second number, and so on.
void Table::name_by_aliases(Growing<Fresh>& fresh, Growing<uint32_t>& group) {
    if (group.size == 0) return;
    Growing<AliasParts> parts;
    Growing<uint32_t> rounds;  // the round of each name
    uint32_t round_count = 0;
    for (uint32_t i = 0; i < group.size; ++i) {
        const AliasParts p = alias_parts(entries_[fresh[group[i]].entry].naming_name());
        uint32_t round = 0;
        for (uint32_t j = 0; j < i; ++j) {
            if (parts[j].stem_bytes() == p.stem_bytes() && parts[j].extension_bytes() == p.extension_bytes()) ++round;
        }
        parts.push(p);
        rounds.push(round);
        if (round + 1 > round_count) round_count = round + 1;
    }
    Growing<uint32_t> members;
    Growing<AliasParts> member_parts;
    for (uint32_t round = 0; round < round_count; ++round) {
        members.clear();
        member_parts.clear();
        for (uint32_t i = 0; i < group.size; ++i) {
            if (rounds[i] != round) continue;
            members.push(group[i]);
            member_parts.push(parts[i]);
        }
        name_by_alias_number(fresh, members.items, member_parts.items, members.size);
    }
    parts.free();
    rounds.free();
    members.free();
    member_parts.free();
}

uint32_t& Table::counter_of(Bytes alias_stem) {
    uint32_t c = by_alias_stem_.find(ByAliasStem{this}, alias_stem);
    if (c == none) {
        c = counters_.add();
        memcpy(counters_[c].stem, alias_stem.data, alias_stem.size);
        counters_[c].size = static_cast<uint8_t>(alias_stem.size);
        counters_[c].next = 1;
        by_alias_stem_.put(ByAliasStem{this}, c);
    }
    return counters_[c].next;
}

// The number the stem had before, if it is free for all of them, else the
// first number from the alias stem's counter that is.
void Table::name_by_alias_number(Growing<Fresh>& fresh, const uint32_t* round, const AliasParts* parts,
                                 uint32_t count) {
    auto all_free = [&](uint32_t number) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!is_free(numbered_alias(parts[i], number).bytes())) return false;
        }
        return true;
    };
    uint32_t earlier = 0;
    for (uint32_t c = by_stem_.find(ByStem{this}, naming_stem(fresh[round[0]].entry)); c != none;
         c = entries_[c].stem_next) {
        const uint32_t n = entries_[c].alias_number;
        if (n != 0 && (earlier == 0 || n < earlier)) earlier = n;
    }
    uint32_t number = earlier;
    if (earlier == 0 || !all_free(earlier)) {
        uint32_t& next = counter_of(parts[0].stem_bytes());
        while (!all_free(next)) ++next;
        number = next++;
    }
    for (uint32_t i = 0; i < count; ++i) pair(fresh[round[i]].entry, numbered_alias(parts[i], number), number);
}

// ---- backups and temporary files

bool Table::is_derived_extension(Bytes host_name) const {
    const Bytes extension = extension_of(host_name);
    if (last_dot(host_name) == none) return false;
    return same_dos_name(extension.data, extension.size, "BAK", 3) || same_dos_name(extension.data, extension.size, "TMP", 3);
}

// The entry whose backups and temporary files a host name would be: a
// present, named entry of the same host stem that is none itself; the one
// whose DOS stem is its upper-cased stem, else the first in byte order.
uint32_t Table::owner_of(Bytes host_name, Bytes stem_seen) const {
    const Bytes stem = stem_of(host_name);
    uint32_t owner = none;
    for (uint32_t c = by_stem_.find(ByStem{this}, stem_seen); c != none; c = entries_[c].stem_next) {
        const Entry& entry = entries_[c];
        if (!present(c) || !(entry.flags & named_flag) || is_derived_extension(entry.host_name())) continue;
        if (!same_host_name(stem_of(entry.host_name()), stem)) continue;
        Name upper;
        if (dos_stem(c) == upper_bytes(naming_stem(c), upper)) return c;
        if (owner == none || less(entry.host_name(), entries_[owner].host_name())) owner = c;
    }
    return owner;
}

bool Table::name_as_derived(uint32_t e) {
    const uint32_t owner = owner_of(entries_[e].host_name(), naming_stem(e));
    if (owner == none) return false;
    Name extension;
    ShortName name;
    if (!joined_name(dos_stem(owner), upper_bytes(extension_of(entries_[e].naming_name()), extension), name) ||
        !is_free(name.bytes())) {
        return false;
    }
    pair(e, name, entries_[owner].alias_number);
    return true;
}

}  // namespace dos::layer
