// The DOS directory search over host directories.
//
// find_first lists the directory afresh into its table (see table.h), keeps
// the entries that the pattern and the attribute mask let through, under
// their DOS names, and sorts them by DOS name, in ascending byte order: that
// is this layer's directory order, the same on every machine. Names the host
// hides are never listed; the mask lets through files (links followed) and,
// with its directory bit, directories, and hidden or system files only with
// those bits; FIFOs, devices, sockets and broken links never. A directory
// that cannot be read to its end is a failed search. The listing waits here;
// the record's reserved bytes say which one and how far find_next has got.
#include "../../sjis.h"
#include "layer.h"
#include "names.h"
#include "pool.h"
#include "walk.h"

namespace dos::layer {

namespace {

constexpr uint8_t attr_hidden = 0x02;
constexpr uint8_t attr_system = 0x04;
constexpr uint8_t attr_directory = 0x10;

struct Listing {
    uint32_t id;  // 0: the slot is free
    Table* table;
    Growing<uint32_t> found;  // entries, in DOS-name order
};

Growing<Listing> listings;
uint32_t last_listing_id;

// What the reserved bytes of a search record hold.
struct Position {
    uint32_t slot;
    uint32_t id;
    uint32_t next;
};
static_assert(sizeof(Position) <= sizeof(SearchRecord::reserved));

SearchRecord default_dta;
SearchRecord* current_dta = &default_dta;

Position position_in(const SearchRecord& record) {
    Position p;
    memcpy(&p, record.reserved, sizeof p);
    return p;
}

void store_position(SearchRecord& record, const Position& p) {
    memset(record.reserved, 0, sizeof record.reserved);
    memcpy(record.reserved, &p, sizeof p);
}

// The listing a record continues, or none when its search has ended or was
// never one of ours.
Listing* listing_of(const Position& p) {
    if (p.id == 0 || p.slot >= listings.size || listings[p.slot].id != p.id) return nullptr;
    return &listings[p.slot];
}

void release_listing(Listing& listing) {
    listing.found.free();
    listing.id = 0;
    listing.table = nullptr;
}

Position add_listing(Table* table, Growing<uint32_t>& found) {
    uint32_t slot = 0;
    while (slot < listings.size && listings[slot].id != 0) ++slot;
    if (slot == listings.size) listings.push(Listing{});
    listings[slot] = Listing{++last_listing_id, table, found};
    return {slot, last_listing_id, 0};
}

Result deliver(SearchRecord& record, Position p) {
    Listing* listing = listing_of(p);
    if (listing == nullptr) return Result::failure(err_no_more_files);
    if (p.next >= listing->found.size) {
        release_listing(*listing);
        return Result::failure(err_no_more_files);
    }
    const Entry& entry = (*listing->table)[listing->found[p.next++]];
    // Only the name is read; the time, date and size stay 0.
    memset(&record.attribute, 0, offsetof(SearchRecord, name) - offsetof(SearchRecord, attribute));
    record.attribute = static_cast<uint8_t>(entry.attribute | (entry.kind == host::Kind::directory ? attr_directory : 0));
    memset(record.name, 0, sizeof record.name);
    memcpy(record.name, entry.dos.data, entry.dos.size < sizeof record.name - 1 ? entry.dos.size : sizeof record.name - 1);
    store_position(record, p);
    return Result::success(0);
}

// What an entry is once links are followed, asked of the host only where
// its listing did not tell.
host::Kind kind_of(const HostPath& host_dir, const Entry& entry) {
    if (entry.kind != host::Kind::unknown) return entry.kind;
    HostPath path(host_dir.bytes());
    path.append(entry.host_name());
    host::Status status;
    return host::status_of(path.c_str(), status) ? status.kind : host::Kind::other;
}

bool admits(const HostPath& host_dir, const Entry& entry, uint16_t mask) {
    const uint8_t needs_asking = attr_hidden | attr_system;
    if (entry.attribute & needs_asking & ~mask) return false;
    const host::Kind kind = kind_of(host_dir, entry);
    return kind == host::Kind::file || (kind == host::Kind::directory && (mask & attr_directory));
}

}  // namespace

SearchRecord* get_dta() { return current_dta; }
void set_dta(SearchRecord* record) { current_dta = record; }

Result find_first(const char* search_path, uint16_t attribute_mask) {
    SearchRecord& record = *current_dta;
    // A new search in a record ends the one it held.
    if (Listing* earlier = listing_of(position_in(record))) release_listing(*earlier);
    store_position(record, {});

    HostPath host_dir;
    Table* table = nullptr;
    Bytes pattern;
    uint16_t error = 0;
    if (!resolve_parent(Bytes::of(search_path), host_dir, table, pattern, error)) return Result::failure(error);
    if (!table->relist(host_dir.c_str(), error)) {
        return Result::failure(error == err_file_not_found ? uint16_t{err_path_not_found} : error);
    }
    Name upper;
    upper.append(pattern);
    upper_case_name(upper.data, upper.data, upper.size);
    Growing<uint32_t> found;
    for (uint32_t e = 0; e < table->size(); ++e) {
        const Entry& entry = (*table)[e];
        if (!table->present(e) || entry.dos.size == 0) continue;
        if (!matches_search_pattern(upper.bytes(), entry.dos_name()) || !admits(host_dir, entry, attribute_mask)) continue;
        found.push(e);
    }
    if (found.size == 0) {
        found.free();
        return Result::failure(err_no_more_files);
    }
    sort_items(found.items, found.size,
               [&](uint32_t a, uint32_t b) { return less((*table)[a].dos_name(), (*table)[b].dos_name()); });
    return deliver(record, add_listing(table, found));
}

Result find_next() { return deliver(*current_dta, position_in(*current_dta)); }

void forget_searches() {
    listings = Growing<Listing>{};
    last_listing_id = 0;
    default_dta = SearchRecord{};
    current_dta = &default_dta;
}

}  // namespace dos::layer
