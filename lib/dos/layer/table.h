// One DOS view of one host directory, kept for the whole run.
//
// The table pairs host names with DOS names, one to one: no two entries share
// a DOS name (DOS names are upper case, so they are unique ignoring case),
// and a pair once made stays for the run. An entry that vanishes keeps its
// DOS name reserved, so that the name never reaches another entry and the
// same host name gets it back if it comes again (in any case, where the host
// finds names in any case: a file renamed in case only is the same file).
//
// New entries get their DOS names by these rules, over every name already
// given, so that a directory shows the same names in every run:
// 1. A host name in DOS form (a valid short name as it stands) keeps it.
// 2. Then, stem by stem in byte order of the host names, the names whose
//    upper-cased form is a valid short name get that form; when one of a
//    stem's names cannot have it because another entry holds it (foo.txt
//    beside FOO.TXT), none of them does, then or later in the run. Then a
//    name the host system gives a short name of its own (Windows) gets that
//    one, where the names of its stem share one short stem. Every other name
//    gets a "~N" alias (see names.h), the names of one stem one number, the
//    first number free for all of them (numbers may have gaps).
// 3. Last, a backup or temporary file of another entry, a host name made of
//    that entry's host stem, "." and "bak" or "tmp" in any case, takes the
//    DOS stem of that entry with its own extension (page.html is PAGE~1.HTM,
//    page.bak is PAGE~1.BAK), so that the names the programs derive from a
//    DOS name reach the files derived from its host name. Where several
//    entries share that host stem (README.TXT and README.txt), the one whose
//    DOS stem is the upper-cased stem owns it, else the first in byte order.
//    Where that name is taken, rules 1 and 2 name it as any other.
//
// The table is built by a listing on first use. A directory search lists
// again and merges: known entries keep their DOS names, new ones get theirs,
// vanished ones leave the view. The program's own creates, renames and
// deletes update it without a listing. A lookup that finds nothing first
// takes in what the host can report changed since the last listing; where
// the host cannot tell, the directory is listed once more. So a file another
// program made during the run is still found.
//
// A component reaches only the entry of its DOS name: a component that is a
// valid short name once upper-cased is looked up by that DOS name alone; any
// other (a long name, which no entry has for a DOS name) reaches the entry
// of that very host name. A new entry the program names is spelled on the
// host so that the files of one run keep the host's spelling: a DOS name
// given earlier in the run gets its host name back; else a name whose DOS
// stem is that of an entry the program found earlier in this directory gets
// that entry's host stem with the rest as given (FOO.tmp beside foo.txt is
// foo.tmp); else the name as given.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "host.h"
#include "index.h"
#include "names.h"
#include "pool.h"

namespace dos::layer {

struct Entry {
    // The host name, kept for the run, and right behind it what the naming
    // rules see of it, where that differs (naming_size 0 where not).
    const char* host;
    uint16_t host_size;
    uint16_t naming_size;
    ShortName dos;       // empty until named
    uint32_t seen;       // the number of the last listing that showed it
    uint32_t stem_next;  // the next entry whose naming stem is the same
    uint32_t alias_number;
    uint32_t fresh_at;   // while it is being named: its place among the fresh entries
    host::Kind kind;
    uint8_t attribute;
    uint8_t flags;

    Bytes host_name() const { return {host, host_size}; }
    Bytes naming_name() const { return naming_size != 0 ? Bytes{host + host_size, naming_size} : host_name(); }
    Bytes dos_name() const { return dos.bytes(); }
};

class Table;

// An entry new to the table, with the host system's short name for it
// where it has one (an index into the table's list of them, or `none`).
struct Fresh {
    uint32_t entry;
    uint32_t alias;
};

// The keys of the table's indices, read from its entries.
struct ByHost { const Table* t; Bytes key(uint32_t e) const; };
struct ByFoldedHost { const Table* t; Bytes key(uint32_t e) const; };
// Host names in any case, as DOS compares names.
struct FoldedKeys {
    static uint32_t hash(Bytes key);
    static bool same(Bytes a, Bytes b);
};
struct ByDos { const Table* t; Bytes key(uint32_t e) const; };
struct ByStem { const Table* t; Bytes key(uint32_t e) const; };
struct ByDosStem { const Table* t; Bytes key(uint32_t e) const; };

// The counter of one alias stem: the first number to try.
struct AliasCounter {
    char stem[6];
    uint8_t size;
    uint32_t next;
};
struct ByAliasStem { const Table* t; Bytes key(uint32_t c) const; };

class Table {
public:
    // A table is made zeroed (see tables.cpp) and started once.
    void start(uint32_t number, const host::Identity& identity);

    uint32_t number() const { return number_; }
    const host::Identity& identity() const { return identity_; }

    // The present entry a component names, or `none`; `remember`: it counts
    // for the spelling of later new names (the last component of a path
    // does, directories on the way do not).
    uint32_t find(const char* host_dir, Bytes component, bool remember);

    // The present entry of that very host name, found as `find` finds.
    uint32_t find_host(const char* host_dir, Bytes host_name);

    // The host spelling of a new entry the program names `component`, which
    // find did not find; false when that spelling is another entry's.
    bool spell_new(Bytes component, Name& host_name) const;

    // Whether `derived`, a name the program made of the DOS name of the
    // entry `input` for a file beside it (its backup, its temporary file),
    // reaches the host name made of the input's own host stem: the entry of
    // that DOS name has that host name, or there is none and a file of that
    // host name would get that very DOS name in the next run. Never where
    // the input or that entry has another entry alike but for case and the
    // host finds names in any case (it takes the one for the other). Where
    // it is the input's own and no entry has it yet, the DOS name is kept
    // for that host name from then on.
    bool derived_is_own(uint32_t input, Bytes derived);

    // The program's own changes, with host names from find or spell_new.
    void created(Bytes component, Bytes host_name);
    void removed(uint32_t entry);

    // Lists the directory again and merges; false and a DOS code when it
    // cannot be read (the table then shows what it knew).
    bool relist(const char* host_dir, uint16_t& error);

    // Whether the host hides this name (it is never in the table).
    bool hides(Bytes name) const;

    const Entry& operator[](uint32_t e) const { return entries_[e]; }
    bool present(uint32_t e) const;
    // The present entry of a host name, or `none` (names in any case where
    // the host ignores case).
    uint32_t present_entry(Bytes host_name) const;
    uint32_t size() const { return entries_.size; }
    unsigned listings() const { return listings_; }

    // For the changes a host reports.
    void appeared(const host::Listed& listed);
    void vanished(Bytes host_name);

    // What the indices read.
    Bytes naming_stem(uint32_t e) const { return stem_of(entries_[e].naming_name()); }
    Bytes dos_stem(uint32_t e) const { return stem_of(entries_[e].dos_name()); }
    Bytes alias_stem(uint32_t c) const { return {counters_[c].stem, counters_[c].size}; }

private:
    void list(const char* host_dir);
    bool take_reported_changes(const char* host_dir, Bytes missed);
    static void take_listed(void* table, const host::Listed& listed);
    uint32_t add_entry(Bytes host_name);
    uint32_t look_up(Bytes component) const;
    bool is_free(Bytes dos_name) const { return by_dos_.find(ByDos{this}, dos_name) == none; }
    void pair(uint32_t e, const ShortName& dos_name, uint32_t alias_number = 0);
    void retire(uint32_t e);

    void assign(Growing<Fresh>& fresh);
    bool name_as_before(uint32_t e);
    void reserve(Bytes host_name, const ShortName& dos);
    void name_groups(Growing<Fresh>& fresh, bool derived);
    void gather_group(Growing<Fresh>& fresh, uint32_t first, Growing<uint32_t>& group);
    void clear_grouped(Growing<Fresh>& fresh);
    bool name_upper_cased(Growing<Fresh>& fresh, Growing<uint32_t>& group);
    bool name_by_system_aliases(Growing<Fresh>& fresh, Growing<uint32_t>& group);
    void name_by_aliases(Growing<Fresh>& fresh, Growing<uint32_t>& group);
    void name_by_alias_number(Growing<Fresh>& fresh, const uint32_t* round, const AliasParts* parts, uint32_t count);
    bool is_derived_extension(Bytes host_name) const;
    uint32_t owner_of(Bytes host_name, Bytes stem_seen) const;
    bool name_as_derived(uint32_t e);
    bool stem_collided(uint32_t e) const;
    bool has_twin(uint32_t e) const;
    uint32_t& counter_of(Bytes alias_stem);
    Fresh fresh_entry(uint32_t e, Bytes system_alias);
    Bytes system_alias(const Fresh& f) const { return f.alias == none ? Bytes{} : aliases_.items[f.alias]; }

    Chunked<Entry> entries_;
    Index<ByHost> by_host_;
    Index<ByFoldedHost, FoldedKeys> by_folded_host_;  // for hosts whose names ignore case
    Index<ByDos> by_dos_;
    Index<ByStem> by_stem_;      // the first entry of each naming stem
    Index<ByDosStem> found_;     // entries the program found, by DOS stem
    Chunked<AliasCounter> counters_;
    Index<ByAliasStem> by_alias_stem_;
    Growing<Fresh> fresh_;       // entries of the listing being merged
    Growing<Bytes> aliases_;     // the system's short names of fresh entries
    host::Identity identity_;
    uint32_t number_;
    uint32_t listing_number_;
    unsigned listings_;
    bool listed_;
};

}  // namespace dos::layer
