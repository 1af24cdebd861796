// The DOS directory search over FindFirstFileA/FindNextFileA. Windows lists a
// directory in an order of its own, directories among the files, and matches
// patterns against long names; DOS programs expect names in 8.3 form. So the
// first call lists the whole directory at once, keeps the entries that the
// attribute mask and the DOS pattern let through, under their DOS names,
// sorted by those names, and every call hands out the next one. The search
// record carries the number of the listing and the position in it.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../dos.h"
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

[[nodiscard]] bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A byte that DOS allows in a name or an extension (double-byte characters
// are let through by their lead byte, together with their second byte).
[[nodiscard]] bool is_name_byte(uint8_t b) {
    if (b <= 0x20 || b == 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", b) == nullptr;
}

// The name itself when it is a valid 8.3 name byte by byte: at most 8 bytes,
// then optionally "." and at most 3 bytes, double-byte characters kept whole.
// Windows gives no alias for such names, and Wine gives one to every name
// outside ASCII, though DOS stores 漢字.C as it is.
[[nodiscard]] bool is_short_name(const std::string& name) {
    size_t part = 0;
    size_t limit = 8;
    bool in_extension = false;
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (b == '.') {
            if (in_extension || part == 0 || i + 1 == name.size()) return false;
            in_extension = true;
            part = 0;
            limit = 3;
            continue;
        }
        if (is_lead(b)) {
            if (i + 1 == name.size()) return false;
            ++i;
            part += 2;
        } else if (is_name_byte(b)) {
            ++part;
        } else {
            return false;
        }
        if (part > limit) return false;
    }
    return part > 0 || in_extension;
}

// The DOS name of a directory entry, or false when DOS could not reach it.
[[nodiscard]] bool dos_name(const WIN32_FIND_DATAA& found, std::string& name) {
    name = found.cFileName;
    if (!is_short_name(name)) {
        name = found.cAlternateFileName;
        if (!is_short_name(name)) return false;
    }
    win32::upper_case(name);
    return true;
}

// The 11 bytes of an FCB-style name: 8 of name, 3 of extension, blank-padded.
// In a pattern "*" fills the rest of its part with "?".
void to_fcb(const std::string& name, uint8_t (&fcb)[11]) {
    std::memset(fcb, ' ', sizeof fcb);
    size_t at = 0;
    size_t end = 8;
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (b == '.' && end == 8) {
            at = end = 8;
            end = 11;
            continue;
        }
        if (b == '*') {
            while (at < end) fcb[at++] = '?';
            continue;
        }
        if (at < end) fcb[at++] = b;
    }
}

// The DOS rule: every "?" of the pattern takes any byte, blanks included.
[[nodiscard]] bool matches(const uint8_t (&pattern)[11], const std::string& name) {
    uint8_t fcb[11];
    to_fcb(name, fcb);
    for (size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
    }
    return true;
}

[[nodiscard]] uint8_t dos_attribute(DWORD attributes) { return static_cast<uint8_t>(attributes & 0x3F); }

// Hidden, system and directory entries only when the mask asks for them.
[[nodiscard]] bool mask_admits(uint8_t attribute, uint16_t mask) {
    constexpr uint8_t needs_asking = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    return (attribute & needs_asking & ~mask) == 0;
}

Entry make_entry(const WIN32_FIND_DATAA& found, std::string name) {
    Entry entry{std::move(name), dos_attribute(found.dwFileAttributes), 0, 0, found.nFileSizeLow};
    if (found.nFileSizeHigh != 0) entry.size = 0xFFFFFFFF;
    FILETIME local;
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
        entry.date = date;
        entry.time = time;
    }
    return entry;
}

// The length of the directory part of a search path: up to the last "\",
// "/" or ":" that is not the second byte of a double-byte character.
[[nodiscard]] size_t directory_length(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != 0; ++i) {
        uint8_t b = static_cast<uint8_t>(path[i]);
        if (is_lead(b) && path[i + 1] != 0) {
            ++i;
        } else if (b == '\\' || b == '/' || b == ':') {
            length = i + 1;
        }
    }
    return length;
}

// Lists the directory of the search path; false and the DOS code when the
// directory cannot be listed.
[[nodiscard]] bool list(const char* search_path, uint16_t mask, Listing& listing, uint16_t& error) {
    size_t dir_length = directory_length(search_path);
    std::string pattern_text(search_path + dir_length);
    win32::upper_case(pattern_text);
    uint8_t pattern[11];
    to_fcb(pattern_text, pattern);

    std::string everything(search_path, dir_length);
    everything += '*';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(everything.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = win32::dos_code(GetLastError(), win32::Doing::searching);
        return false;
    }
    do {
        std::string name;
        if (!mask_admits(dos_attribute(found.dwFileAttributes), mask)) continue;
        if (!dos_name(found, name) || !matches(pattern, name)) continue;
        listing.entries.push_back(make_entry(found, std::move(name)));
    } while (FindNextFileA(search, &found));
    FindClose(search);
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
