// The DOS directory search over host directories.
//
// find_first lists the directory afresh into its table (see view/table.h),
// keeps the entries that the pattern and the attribute mask let through,
// under their DOS names, and sorts them by DOS name, in ascending byte order:
// that is this layer's directory order, the same on every machine. Hidden
// entries (names beginning with ".") are never listed; the mask lets through
// files (links followed) and, with its directory bit, directories; devices,
// FIFOs, sockets and broken links never. A directory that cannot be read to
// its end is a failed search. The listing waits in a host-side table; the
// record's reserved bytes say which one and how far find_next has got.
#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../dos.h"
#include "../view/names.h"
#include "directory.h"
#include "host.h"

namespace dos {

using namespace posix;

namespace {

constexpr uint8_t attr_directory = 0x10;

struct Found {
    std::string dos_name;
    bool directory;
};

struct Listing {
    uint32_t id;  // 0: the slot is free
    std::vector<Found> found;
};

std::vector<Listing> listings;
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
    std::memcpy(&p, record.reserved, sizeof p);
    return p;
}

void store_position(SearchRecord& record, const Position& p) {
    std::memset(record.reserved, 0, sizeof record.reserved);
    std::memcpy(record.reserved, &p, sizeof p);
}

// The listing a record continues, or none when its search has ended or was
// never one of ours.
Listing* listing_of(const Position& p) {
    if (p.id == 0 || p.slot >= listings.size() || listings[p.slot].id != p.id) return nullptr;
    return &listings[p.slot];
}

void release(Listing& listing) { listing = Listing{}; }

Position add_listing(std::vector<Found> found) {
    size_t slot = 0;
    while (slot < listings.size() && listings[slot].id != 0) ++slot;
    if (slot == listings.size()) listings.emplace_back();
    listings[slot] = {++last_listing_id, std::move(found)};
    return {static_cast<uint32_t>(slot), last_listing_id, 0};
}

Result deliver(SearchRecord& record, Position p) {
    Listing* listing = listing_of(p);
    if (listing == nullptr) return Result::failure(err_no_more_files);
    if (p.next >= listing->found.size()) {
        release(*listing);
        return Result::failure(err_no_more_files);
    }
    const Found& entry = listing->found[p.next++];
    // Only the name is read; the time, date and size stay 0.
    std::memset(&record.attribute, 0, offsetof(SearchRecord, name) - offsetof(SearchRecord, attribute));
    record.attribute = entry.directory ? attr_directory : 0;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, entry.dos_name.data(), std::min(entry.dos_name.size(), sizeof record.name - 1));
    store_position(record, p);
    return Result::success(0);
}

// The entries the pattern and the mask let through, in DOS-name order.
std::vector<Found> select(const std::vector<view::Listed>& entries, const view::DirectoryTable& table,
                          const std::string& host_dir, const std::string& pattern, uint16_t mask) {
    std::vector<Found> found;
    std::string upper_pattern = view::dos_upper(pattern);
    for (const view::Listed& e : entries) {
        const std::string* dos_name = table.dos_name_of(e.host_name);
        if (dos_name == nullptr || !view::matches_search_pattern(upper_pattern, *dos_name)) continue;
        EntryKind kind = kind_of(host_dir, e);
        if (kind == EntryKind::file || (kind == EntryKind::directory && (mask & attr_directory))) {
            found.push_back({*dos_name, kind == EntryKind::directory});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.dos_name < b.dos_name; });
    return found;
}

}  // namespace

SearchRecord* get_dta() { return current_dta; }
void set_dta(SearchRecord* record) { current_dta = record; }

Result find_first(const char* search_path, uint16_t attribute_mask) {
    SearchRecord& record = *current_dta;
    // A new search in a record ends the one it held.
    if (Listing* earlier = listing_of(position_in(record))) release(*earlier);
    store_position(record, {});

    std::string host_dir, pattern;
    view::DirectoryTable* table = nullptr;
    uint16_t error = 0;
    if (!resolve_parent(search_path, host_dir, table, pattern, error)) return Result::failure(error);
    std::vector<view::Listed> entries;
    if (!table->relist(entries, error)) {
        return Result::failure(error == err_file_not_found ? uint16_t{err_path_not_found} : error);
    }
    std::vector<Found> found = select(entries, *table, host_dir, pattern, attribute_mask);
    if (found.empty()) return Result::failure(err_no_more_files);
    return deliver(record, add_listing(std::move(found)));
}

Result find_next() { return deliver(*current_dta, position_in(*current_dta)); }

}  // namespace dos
