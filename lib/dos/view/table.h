// One DOS view of one host directory, kept for the whole run.
//
// The table pairs host names with DOS names, one to one: no two entries share
// a DOS name (DOS names are upper case, so they are unique ignoring case),
// and a pair once made stays for the run. An entry that vanishes keeps its
// DOS name reserved, so that the name never reaches another entry and the
// same host name gets it back if it comes again.
//
// New entries get their DOS names by these rules, over every name already
// given: a host name in DOS form (a valid short name as it stands) keeps it;
// then, in byte order of the host names, a name whose upper-cased form is a
// valid short name gets that form; then a name the host system gives a short
// name of its own (Windows) gets that one; every other name gets a "~N"
// alias (see names.h). Names with the same stem are named together, so that
// the names the programs derive from one DOS name (its .bak and .tmp) reach
// the host names derived from its host name: when one of them cannot have
// its upper-cased form because another entry holds it, they all get
// aliases; the system's short names only when they share one short stem;
// and aliases of one stem share their number (notes.txt NOTES~1.TXT,
// notes.bak NOTES~1.BAK), the first number free for all of them. Taken
// names are skipped, so numbers may have gaps.
//
// The table is built by a listing on first use. A directory search lists
// again and merges: known entries keep their DOS names, new ones get theirs,
// vanished ones leave the view. The program's own creates, renames and
// deletes update it without a listing. A lookup that finds nothing first
// takes in what the host can report changed since the last listing (a change
// notification, a lookup of that one name by the host system); where the
// host cannot tell, the directory is listed once more. So a file another
// program made during the run is still found.
//
// A component the program names is found by its exact host name, unless
// those very bytes are the DOS name of another entry (a file named like an
// alias, made during the run); else by its DOS name in any case; on hosts
// whose names ignore case, by its host name in any case; last by the host
// system's own short name of an entry, where that is no DOS name (it is
// another name of the entry on such a host, as its long name is). A new entry the program names is spelled on the host so that the
// files of one run keep the host's spelling: a DOS name given earlier in the
// run gets its host name back; else a name whose stem is the stem of a name
// the program found earlier in this directory gets that entry's host stem
// with the extension as given (FOO.tmp beside foo.txt is foo.tmp); else the
// name as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "names.h"

namespace dos::view {

class DirectoryTable;

// One entry as the host lists it, with what a DOS search record can tell of
// it; the table reads only the names.
struct Listed {
    std::string host_name;
    std::string system_alias;  // the host system's own short name, or empty
    uint8_t type = 0;          // the host's own note of the kind of entry
    uint8_t attribute = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
};

// How a host's names meet the DOS naming rules. `naming_bytes` is what the
// rules see of a host name; `host_spelling` spells the bytes of a DOS name
// as a host name. Both are the same bytes where the host and the programs
// share a character set.
struct HostNames {
    std::string (*naming_bytes)(std::string_view host_name);
    std::string (*host_spelling)(std::string_view dos_bytes);
    bool ignore_case;       // the host finds names in any case
    bool dot_names_hidden;  // names beginning with "." have no DOS name
};

// What a host gives a table: its listing, and what it knows of changes.
class DirectorySource {
public:
    // Every visible entry ("." and ".." and hidden names left out); false
    // and a DOS code when the directory cannot be read.
    virtual bool list(std::vector<Listed>& entries, uint16_t& error) = 0;
    // Called when a lookup of `missed` found nothing: passes to the table
    // (appeared, vanished) what the host knows changed since its last
    // listing, and gives true; false when it cannot know without a listing.
    virtual bool report_changes(DirectoryTable& table, std::string_view missed) = 0;

protected:
    ~DirectorySource() = default;
};

class DirectoryTable {
public:
    DirectoryTable(DirectorySource& source, const HostNames& names);
    DirectoryTable(const DirectoryTable&) = delete;
    DirectoryTable& operator=(const DirectoryTable&) = delete;

    // Whether a found name counts for the spelling of later new names (the
    // last component of a path does, directories on the way do not).
    enum class Remember : uint8_t { no, yes };

    // The host name of the present entry that a component names, or nullptr.
    const std::string* find(std::string_view component, Remember remember);

    // The host spelling of a new entry the program names `component`, which
    // find did not find; false when every spelling is taken by another entry.
    bool spell_new(std::string_view component, std::string& host_name) const;

    // The program's own changes, with host names from find or spell_new.
    void created(std::string_view component, const std::string& host_name);
    void removed(const std::string& host_name);

    // Lists the directory again and merges the listing, which the caller
    // gets too (a search); false and a DOS code when it cannot be read.
    bool relist(std::vector<Listed>& listing, uint16_t& error);
    // Changes the host noticed without a listing.
    void appeared(const std::vector<Listed>& entries);
    void vanished(std::string_view host_name);

    // Whether the host hides this name (it is never in the table), and what
    // the naming rules see of a host name.
    bool hides(std::string_view name) const;
    std::string naming_bytes_of(std::string_view host_name) const { return names_.naming_bytes(host_name); }

    // The DOS name of a present entry, or nullptr.
    const std::string* dos_name_of(std::string_view host_name) const;

    // Listings made of the directory.
    unsigned listings() const { return listings_; }

private:
    struct Slot {
        std::string dos_name;
        bool present = false;
        uint32_t seen = 0;  // the number of the last listing that showed it
    };
    using Slots = std::unordered_map<std::string, Slot>;
    using Entry = Slots::value_type;  // its address stays while the table lives

    void list_through_source();
    void merge(const std::vector<Listed>& listing);
    const Entry* look_up(std::string_view component) const;
    void remember_stem(std::string_view component, const std::string& host_name);
    bool is_free(const std::string& dos_name) const { return by_dos_.count(dos_name) == 0; }
    void pair(const std::string& host_name, std::string dos_name);
    void note_system_alias(const Listed& entry);
    std::vector<std::vector<const Listed*>> by_stem(const std::vector<const Listed*>& fresh) const;
    void assign(std::vector<const Listed*>& fresh);
    bool assign_upper_cased(std::vector<const Listed*>& group);
    bool assign_system_aliases(const std::vector<const Listed*>& group);
    void assign_aliases(const std::vector<const Listed*>& group);
    void assign_alias_number(const std::vector<const Listed*>& group, const std::vector<AliasParts>& parts);

    DirectorySource& source_;
    const HostNames& names_;
    Slots by_host_;
    std::unordered_map<std::string, Entry*> by_dos_;
    std::unordered_map<std::string, Entry*> by_folded_host_;  // for hosts whose names ignore case
    std::unordered_map<std::string, Entry*> by_system_alias_;
    std::unordered_map<std::string, std::string> host_stems_;  // DOS stem the program used -> host stem
    std::unordered_set<std::string> collided_stems_;  // naming stems whose names all have aliases
    std::unordered_map<std::string, uint32_t> group_numbers_;  // naming stem -> its alias number
    std::unordered_map<std::string, uint32_t> next_numbers_;   // alias stem -> first number to try
    uint32_t listing_number_ = 0;
    unsigned listings_ = 0;
    bool listed_ = false;
};

}  // namespace dos::view
