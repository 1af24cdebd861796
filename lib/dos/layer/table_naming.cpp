// How new entries of the directory table get their DOS names: names in DOS
// form as themselves, the others by stem groups and aliases, backups and
// temporary files in their owner's group.
#include "table_parts.h"

namespace dos::layer {

using namespace table_parts;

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
