// The directory table: the pairs of host and DOS names, how new entries get
// their DOS names, and how new names the program makes are spelled.
#include "table.h"

#include <algorithm>

#include "names.h"

namespace dos::view {

namespace {

bool by_host_bytes(const Listed* a, const Listed* b) { return a->host_name < b->host_name; }

// ASCII letters folded, for hosts whose names ignore case.
std::string folded(std::string_view name) { return dos_upper(name); }

}  // namespace

DirectoryTable::DirectoryTable(DirectorySource& source, const HostNames& names) : source_(source), names_(names) {}

bool DirectoryTable::hides(std::string_view name) const {
    return name.empty() || name == "." || name == ".." || (names_.dot_names_hidden && name[0] == '.');
}

bool DirectoryTable::relist(std::vector<Listed>& listing, uint16_t& error) {
    ++listings_;
    listed_ = true;
    if (!source_.list(listing, error)) return false;
    merge(listing);
    return true;
}

// A directory that cannot be read shows what the table knew of it.
void DirectoryTable::list_through_source() {
    std::vector<Listed> listing;
    uint16_t error = 0;
    (void)relist(listing, error);
}

const DirectoryTable::Entry* DirectoryTable::look_up(std::string_view component) const {
    if (hides(component)) return nullptr;
    std::string host = names_.host_spelling(component);
    auto exact = by_host_.find(host);
    if (exact != by_host_.end() && exact->second.present) {
        // A host name that is, byte for byte, the DOS name of another entry
        // (one that came during the run) reaches that entry: a DOS name
        // never leads to two files.
        auto owner = by_dos_.find(std::string(component));
        if (owner == by_dos_.end() || owner->second == &*exact) return &*exact;
    }
    auto by_dos = by_dos_.find(dos_upper(component));
    if (by_dos != by_dos_.end()) return by_dos->second->second.present ? by_dos->second : nullptr;
    if (names_.ignore_case) {
        auto same = by_folded_host_.find(folded(host));
        if (same != by_folded_host_.end() && same->second->second.present) return same->second;
    }
    // The system's own short name of an entry, where it is no DOS name.
    auto system = by_system_alias_.find(dos_upper(component));
    if (system != by_system_alias_.end() && system->second->second.present) return system->second;
    return nullptr;
}

void DirectoryTable::note_system_alias(const Listed& e) {
    if (e.system_alias.empty()) return;
    auto known = by_host_.find(e.host_name);
    if (known != by_host_.end()) by_system_alias_[dos_upper(e.system_alias)] = &*known;
}

void DirectoryTable::remember_stem(std::string_view component, const std::string& host_name) {
    host_stems_[dos_upper(stem_of(component))] = std::string(stem_of(host_name));
}

const std::string* DirectoryTable::find(std::string_view component, Remember remember) {
    if (!listed_) list_through_source();
    const Entry* found = look_up(component);
    if (found == nullptr && !hides(component)) {
        if (!source_.report_changes(*this, component)) list_through_source();
        found = look_up(component);
    }
    if (found == nullptr) return nullptr;
    if (remember == Remember::yes) remember_stem(component, found->first);
    return &found->first;
}

bool DirectoryTable::spell_new(std::string_view component, std::string& host_name) const {
    // The host name of a DOS name given earlier in the run comes back.
    auto given = by_dos_.find(dos_upper(component));
    if (given != by_dos_.end()) {
        host_name = given->second->first;
        return true;
    }
    auto taken = [&](const std::string& name) {
        return by_host_.count(name) != 0 ||
               (names_.ignore_case && by_folded_host_.count(folded(name)) != 0);
    };
    auto stem = host_stems_.find(dos_upper(stem_of(component)));
    if (stem != host_stems_.end()) {
        std::string_view after_stem = component.substr(stem_of(component).size());
        host_name = stem->second + names_.host_spelling(after_stem);
        if (!taken(host_name)) return true;
    }
    host_name = names_.host_spelling(component);
    return !taken(host_name);
}

void DirectoryTable::pair(const std::string& host_name, std::string dos_name) {
    auto [slot, added] = by_host_.try_emplace(host_name);
    slot->second.present = true;
    slot->second.seen = listing_number_;
    if (!added) return;
    slot->second.dos_name = dos_name;
    by_dos_.emplace(std::move(dos_name), &*slot);
    if (names_.ignore_case) {
        // The first spelling in byte order answers for its other cases.
        auto [same, first] = by_folded_host_.try_emplace(folded(host_name), &*slot);
        if (!first && host_name < same->second->first) same->second = &*slot;
    }
}

void DirectoryTable::created(std::string_view component, const std::string& host_name) {
    if (hides(host_name)) return;
    auto known = by_host_.find(host_name);
    if (known != by_host_.end()) {
        known->second.present = true;
        return;
    }
    std::string dos_name = dos_upper(component);
    if (is_valid_short_name(dos_name) && is_free(dos_name)) {
        pair(host_name, std::move(dos_name));
        return;
    }
    // A name that is no DOS name (a long name given as it is) gets one by the rules.
    Listed entry;
    entry.host_name = host_name;
    std::vector<const Listed*> fresh{&entry};
    assign(fresh);
}

void DirectoryTable::removed(const std::string& host_name) { vanished(host_name); }

void DirectoryTable::vanished(std::string_view host_name) {
    auto known = by_host_.find(std::string(host_name));
    if (known != by_host_.end()) known->second.present = false;
}

void DirectoryTable::appeared(const std::vector<Listed>& entries) {
    std::vector<const Listed*> fresh;
    for (const Listed& e : entries) {
        if (hides(e.host_name)) continue;
        auto known = by_host_.find(e.host_name);
        if (known != by_host_.end()) {
            known->second.present = true;
        } else {
            fresh.push_back(&e);
        }
    }
    assign(fresh);
    for (const Listed& e : entries) note_system_alias(e);
}

void DirectoryTable::merge(const std::vector<Listed>& listing) {
    ++listing_number_;
    std::vector<const Listed*> fresh;
    for (const Listed& e : listing) {
        if (hides(e.host_name)) continue;
        auto known = by_host_.find(e.host_name);
        if (known == by_host_.end()) {
            fresh.push_back(&e);
            continue;
        }
        known->second.present = true;
        known->second.seen = listing_number_;
    }
    for (auto& [host, slot] : by_host_) {
        if (slot.seen != listing_number_) slot.present = false;
    }
    assign(fresh);
    for (const Listed& e : listing) note_system_alias(e);
}

const std::string* DirectoryTable::dos_name_of(std::string_view host_name) const {
    auto known = by_host_.find(std::string(host_name));
    if (known == by_host_.end() || !known->second.present) return nullptr;
    return &known->second.dos_name;
}

// The names in `fresh` (in byte order) by stem, in the order of their first
// names.
std::vector<std::vector<const Listed*>> DirectoryTable::by_stem(const std::vector<const Listed*>& fresh) const {
    std::vector<std::vector<const Listed*>> groups;
    std::unordered_map<std::string, size_t> index;
    for (const Listed* e : fresh) {
        std::string stem(stem_of(names_.naming_bytes(e->host_name)));
        auto [at, added] = index.try_emplace(stem, groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(e);
    }
    return groups;
}

// Names in DOS form first, in byte order of the host names; then the other
// names stem by stem: upper-cased short names; then for the names left, the
// host system's short names or aliases.
void DirectoryTable::assign(std::vector<const Listed*>& fresh) {
    if (fresh.empty()) return;
    std::sort(fresh.begin(), fresh.end(), by_host_bytes);
    fresh.erase(std::unique(fresh.begin(), fresh.end(),
                            [](const Listed* a, const Listed* b) { return a->host_name == b->host_name; }),
                fresh.end());
    std::vector<const Listed*> rest;
    for (const Listed* e : fresh) {
        std::string name = names_.naming_bytes(e->host_name);
        if (is_valid_short_name(name) && is_free(name)) {
            pair(e->host_name, std::move(name));
        } else {
            rest.push_back(e);
        }
    }
    std::vector<std::vector<const Listed*>> groups = by_stem(rest);
    for (std::vector<const Listed*>& group : groups) (void)assign_upper_cased(group);
    for (const std::vector<const Listed*>& group : groups) {
        if (!group.empty() && !assign_system_aliases(group)) assign_aliases(group);
    }
}

// The names of one stem are named together: when one of them cannot have its
// upper-cased form because another entry holds it (foo.txt beside FOO.TXT),
// none of them takes its upper-cased form, then or later in the run, and
// they all get aliases of one number. So the backup foo.bak of foo.txt is
// known by the backup name of foo.txt's DOS name, and not by that of FOO.TXT.
// The names left without one stay in `group`; true when none is left.
bool DirectoryTable::assign_upper_cased(std::vector<const Listed*>& group) {
    std::string stem(stem_of(names_.naming_bytes(group.front()->host_name)));
    std::vector<std::string> upper;
    bool collides = collided_stems_.count(stem) != 0;
    for (const Listed* e : group) {
        std::string u = dos_upper(names_.naming_bytes(e->host_name));
        bool twice = std::find(upper.begin(), upper.end(), u) != upper.end();
        if (is_valid_short_name(u) && (!is_free(u) || twice)) collides = true;
        upper.push_back(std::move(u));
    }
    if (collides) {
        collided_stems_.insert(stem);
        return false;
    }
    std::vector<const Listed*> rest;
    for (size_t i = 0; i < group.size(); ++i) {
        if (is_valid_short_name(upper[i])) {
            pair(group[i]->host_name, std::move(upper[i]));
        } else {
            rest.push_back(group[i]);
        }
    }
    group.swap(rest);
    return group.empty();
}

// The host system's short names, when every name of the stem has one, free,
// and they share one short stem (as NOTES~1.TXT and NOTES~1.BAK do, and
// Wine's hashed names of one stem do not).
bool DirectoryTable::assign_system_aliases(const std::vector<const Listed*>& group) {
    std::vector<std::string> system;
    for (const Listed* e : group) {
        std::string alias = dos_upper(e->system_alias);
        if (!is_valid_short_name(alias) || !is_free(alias)) return false;
        if (!system.empty() && stem_of(alias) != stem_of(system.front())) return false;
        if (std::find(system.begin(), system.end(), alias) != system.end()) return false;
        system.push_back(std::move(alias));
    }
    for (size_t i = 0; i < group.size(); ++i) pair(group[i]->host_name, std::move(system[i]));
    return true;
}

// The names of one stem (report.txt, report.bak) take one number: the one
// their stem had before if it is free for all of them, else the first number
// from the alias stem's counter that is. Names whose aliases would be alike
// (notes.text and notes.texture; two host spellings of one name) cannot
// share a number: the second of them goes with the second number, and so on.
void DirectoryTable::assign_aliases(const std::vector<const Listed*>& group) {
    std::vector<std::vector<const Listed*>> rounds;
    std::vector<std::vector<AliasParts>> parts;
    std::unordered_map<std::string, size_t> alike;  // alias parts -> names with them so far
    for (const Listed* e : group) {
        AliasParts p = alias_parts(names_.naming_bytes(e->host_name));
        const size_t round = alike[p.stem + '.' + p.extension]++;
        if (round == rounds.size()) {
            rounds.emplace_back();
            parts.emplace_back();
        }
        rounds[round].push_back(e);
        parts[round].push_back(std::move(p));
    }
    for (size_t round = 0; round < rounds.size(); ++round) assign_alias_number(rounds[round], parts[round]);
}

void DirectoryTable::assign_alias_number(const std::vector<const Listed*>& group, const std::vector<AliasParts>& parts) {
    std::string stem(stem_of(names_.naming_bytes(group.front()->host_name)));
    auto all_free = [&](uint32_t number) {
        for (const AliasParts& p : parts) {
            if (!is_free(numbered_alias(p, number))) return false;
        }
        return true;
    };
    auto earlier = group_numbers_.find(stem);
    uint32_t number = 0;
    if (earlier != group_numbers_.end() && all_free(earlier->second)) {
        number = earlier->second;
    } else {
        uint32_t& next = next_numbers_.try_emplace(parts.front().stem, 1).first->second;
        while (!all_free(next)) ++next;
        number = next++;
        group_numbers_.try_emplace(stem, number);
    }
    for (size_t i = 0; i < group.size(); ++i) pair(group[i]->host_name, numbered_alias(parts[i], number));
}

}  // namespace dos::view
