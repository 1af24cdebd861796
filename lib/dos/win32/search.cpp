// The DOS directory search over FindFirstFileA/FindNextFileA. Windows lists a
// directory in an order of its own, directories among the files, and matches
// patterns against long names; DOS programs expect names in 8.3 form. So the
// first call lists the whole directory into its table (see view/table.h),
// keeps the entries that the attribute mask and the DOS pattern let through,
// under their DOS names, sorted by those names, and every call hands out the
// next one. A listing cut short by an error is a failed search. The search
// record carries the number of the listing and the position in it.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../dos.h"
#include "../view/names.h"
#include "host.h"

namespace dos {

namespace {

SearchRecord default_dta;
SearchRecord* current_dta = &default_dta;

struct Entry {
    std::string name;  // DOS form: upper case, 8.3
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};

struct Listing {
    std::vector<Entry> entries;
};

// Listings by number; one is dropped when its last entry has been handed out
// or when its record starts a new search. The oldest go when too many are
// left unfinished.
std::map<uint32_t, Listing> listings;
uint32_t last_listing_number;
constexpr size_t max_unfinished_listings = 64;

// Where the search record keeps its state: a mark that it is one of ours,
// the listing number and the position of the next entry.
constexpr uint8_t record_mark[2] = {'W', '3'};
constexpr size_t mark_at = 0;
constexpr size_t number_at = 2;
constexpr size_t position_at = 6;

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

[[nodiscard]] uint32_t get32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Hidden, system and directory entries only when the mask asks for them.
[[nodiscard]] bool mask_admits(uint8_t attribute, uint16_t mask) {
    constexpr uint8_t needs_asking = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    return (attribute & needs_asking & ~mask) == 0;
}

// Lists the directory of the search path; false and the DOS code when the
// directory cannot be listed.
[[nodiscard]] bool list(const char* search_path, uint16_t mask, Listing& listing, uint16_t& error) {
    std::string host_dir, pattern;
    view::DirectoryTable* table = nullptr;
    if (!win32::resolve_parent(search_path, host_dir, table, pattern, error)) return false;
    std::vector<view::Listed> found;
    if (!table->relist(found, error)) return false;
    std::string upper_pattern = view::dos_upper(pattern);
    for (const view::Listed& e : found) {
        const std::string* name = table->dos_name_of(e.host_name);
        if (name == nullptr || !mask_admits(e.attribute, mask)) continue;
        if (!view::matches_search_pattern(upper_pattern, *name)) continue;
        listing.entries.push_back({*name, e.attribute, e.time, e.date, e.size});
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

bool is_ours(const SearchRecord& record) {
    return std::memcmp(record.reserved + mark_at, record_mark, sizeof record_mark) == 0;
}

void drop_listing_of(const SearchRecord& record) {
    if (is_ours(record)) listings.erase(get32(record.reserved + number_at));
}

// Fills the record with the entry at its position, or ends the search.
Result hand_out(SearchRecord& record) {
    uint32_t number = get32(record.reserved + number_at);
    auto listing = listings.find(number);
    uint32_t position = get32(record.reserved + position_at);
    if (listing == listings.end() || position >= listing->second.entries.size()) {
        if (listing != listings.end()) listings.erase(listing);
        return Result::failure(err_no_more_files);
    }
    const Entry& entry = listing->second.entries[position];
    put32(record.reserved + position_at, position + 1);
    record.attribute = entry.attribute;
    record.time[0] = static_cast<uint8_t>(entry.time);
    record.time[1] = static_cast<uint8_t>(entry.time >> 8);
    record.date[0] = static_cast<uint8_t>(entry.date);
    record.date[1] = static_cast<uint8_t>(entry.date >> 8);
    put32(record.size, entry.size);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, entry.name.data(), entry.name.size());
    return Result::success(0);
}

}  // namespace

SearchRecord* get_dta() { return current_dta; }
void set_dta(SearchRecord* record) { current_dta = record; }

Result find_first(const char* search_path, uint16_t attribute_mask) {
    SearchRecord& record = *current_dta;
    drop_listing_of(record);
    std::memset(record.reserved, 0, sizeof record.reserved);
    Listing listing;
    uint16_t error = 0;
    if (!list(search_path, attribute_mask, listing, error)) return Result::failure(error);
    if (listings.size() >= max_unfinished_listings) listings.erase(listings.begin());
    uint32_t number = ++last_listing_number;
    listings[number] = std::move(listing);
    std::memcpy(record.reserved + mark_at, record_mark, sizeof record_mark);
    put32(record.reserved + number_at, number);
    put32(record.reserved + position_at, 0);
    return hand_out(record);
}

Result find_next() {
    SearchRecord& record = *current_dta;
    if (!is_ours(record)) return Result::failure(err_no_more_files);
    return hand_out(record);
}

}  // namespace dos
